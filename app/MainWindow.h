#pragma once

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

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

// The main window: the frame of every business window, with the menu, the
// tool bar, the status bar, the background picture and the title labels.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Settings, background, connection and login. False: the program ends.
    bool FormCreate();

    // Brings the open child window with this caption forward.
    bool FindChildForm(const QString &caption);
    // Opens a child window of class T under the caption, unless one is open.
    template <class T>
    void OpenChildForm(const QString &caption)
    {
        if (!FindChildForm(caption))
            addChildForm(new T(), caption);
    }
    // Shows a newly made child window under the caption.
    QMdiSubWindow *addChildForm(QWidget *form, const QString &caption);

    // A menu item or tool button by its objectName (openOperatorsAction, ...).
    QAction *action(const char *name) const;
    // Clicks a menu item: nothing happens while it is disabled.
    static void clickItem(QAction *item);

    BackgroundArea *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *RzStatusPane1 = nullptr;
    ui::MarqueePane *RzMarqueeStatus1 = nullptr;
    ui::ClockPane *RzClockStatus1 = nullptr;
    QTimer *Timer1 = nullptr;

    // The backup's and the restore's file dialogs keep their last names.
    QString SaveDialog1FileName;
    QString OpenDialog1FileName;
    static inline const QString kBackupFilter = QStringLiteral("BAK文件|*.BAK|所有文件|*.*");

    bool RemindOnStart = true;
    QString BackgroundPath;

    // The caption and title label from a shop name.
    void setShopName(const QString &shopName);
    // Loads the background picture; a failure hides it, silently.
    void loadBackground(const QString &path);

    Ui::MainWindow *ui;

public slots:
    void FormResize();
    void Timer1Timer();
    void N8Click();
    void N27Click();
    void N28Click();
    void N3Click();
    void N12Click();
    void N5Click();
    void N4Click();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectMenu();
};

extern MainWindow *mainWindow;
