#pragma once

#include "PromptRecorder.h"
#include "TestFolder.h"
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStringList>
#include <QTest>

class DataModule;

// How the desk is set up for a test.
struct DeskOptions {
    QString operatorNumber = {}; // the session's operator; empty: nobody has logged in
    bool show = true;            // shows the main window
    bool activate = false;       // makes the shown main window the active one
    QDateTime now = {};          // fixes the clock; invalid keeps the real one
};

// The front desk most window tests start from: a fresh program folder, the
// data module connected to it, the main window and a prompt recorder.
// A test class derives from it and calls setUpDesk() in init() and
// tearDownDesk() in cleanup(); a test may replace main_ with its own.
class DeskFixture {
protected:
    void setUpDesk(const DeskOptions &options = {});
    // Deletes the main window, the data module, the recorder and the folder,
    // in that order, and gives the clock back.
    void tearDownDesk();

    // Opens a window through its menu item or tool button and returns the
    // widget of the active subwindow.
    template <class T>
    T *openChild(QAction *item, bool activateMain = true)
    {
        item->trigger();
        auto *w = qobject_cast<T *>(main_->mdiArea->activeSubWindow()->widget());
        if (activateMain)
            QApplication::setActiveWindow(main_);
        return w;
    }

    // Looks a card up as the operator does: types it into the card box and presses Enter.
    template <class W>
    static void lookUp(W *w, const QString &card)
    {
        QLineEdit *box = w->ui->cardEdit;
        box->setText(card);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // The captions of the open subwindows.
    static QStringList captions(MainWindow *main);

    TestFolder *folder_ = nullptr;
    DataModule *dm_ = nullptr;
    MainWindow *main_ = nullptr;
    PromptRecorder *prompts_ = nullptr;
};
