#pragma once

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include "ChildWindows.h"

namespace Ui {
class MainWindow;
}
namespace ui {
class MarqueePane;
class ClockPane;
}
class QAction;

// The MDI client of the main window with the background picture stretched
// over it.
class BackgroundArea : public QMdiArea {
    Q_OBJECT
public:
    explicit BackgroundArea(QWidget *parent = nullptr);
    // Loads a bitmap or JPEG picture, told by the file's extension. A failure
    // leaves the area without a picture.
    bool loadPicture(const QString &path);
    bool hasPicture() const { return !picture_.isNull(); }
    const QImage &picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
};

class LoginDialog;

// The main window: the frame of every business window, with the menu, the
// tool bar, the status bar, the background picture and the title labels.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Settings, background, connection and login. False: the program ends.
    bool start();
    // The operator who logs in through this dialog is shown in the status
    // bar and gets the menu items its permissions allow.
    void attachLogin(LoginDialog *login);

    // Brings the open window of that kind forward, or opens a new one.
    // Returns the window.
    QWidget *openChildWindow(ChildKind kind);
    // The frame of the open window of that kind, or nullptr.
    QMdiSubWindow *findChildWindow(ChildKind kind) const;
    // Shows a newly made window under the caption of its kind.
    QMdiSubWindow *addChildWindow(QWidget *window, ChildKind kind);
    // Shows a newly made window under a caption of its own, outside the kinds.
    QMdiSubWindow *addChildWindow(QWidget *window, const QString &caption);

    // A menu item or tool button by its objectName (openOperatorsAction, ...).
    QAction *action(const char *name) const;
    // Clicks a menu item: nothing happens while it is disabled.
    static void clickItem(QAction *item);

    BackgroundArea *mdiArea = nullptr;
    QLabel *shopNameLabel = nullptr;
    QLabel *systemNameLabel = nullptr;
    QLabel *operatorPane = nullptr;
    ui::MarqueePane *sloganPane = nullptr;
    ui::ClockPane *clockPane = nullptr;
    // Opens the birthday list shortly after the first showing.
    QTimer *reminderTimer = nullptr;

    // The backup's and the restore's file dialogs keep their last names.
    QString backupFileName;
    QString restoreFileName;

    bool remindOnStart = true;
    QString backgroundPath;

    // The caption and title label from a shop name.
    void setShopName(const QString &shopName);
    // The same for a shop name changed while the window is shown: the title
    // label is put away while it changes.
    void changeShopName(const QString &shopName);
    // Loads the background picture; a failure hides it, silently.
    void loadBackground(const QString &path);

    Ui::MainWindow *ui;

public slots:
    void placeTitles();
    void remindBirthdays();
    void openHelp();
    void showAbout();
    void backUp();
    void restore();
    void clearPoints();
    void initialise();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectMenu();
    void applyOperator(const QString &operatorNumber);
    void applyPermissions(const QString &operatorNumber);
    void bringForward(QMdiSubWindow *sub);
};

// A global: one frame per run, through which openChildWindow() opens
// windows for callers that do not know it.
extern MainWindow *mainWindow;
