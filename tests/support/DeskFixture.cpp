#include "DeskFixture.h"

#include "data/DataModule.h"
#include "login/Session.h"
#include "core/Clock.h"

#include <QTimer>

void DeskFixture::setUpDesk(const DeskOptions &options)
{
    if (options.now.isValid())
        appclock::setNowForTests(options.now);
    folder_ = new TestFolder;
    dm_ = new DataModule;
    dm_->connectDatabase(TestFolder::kPassword);
    main_ = new MainWindow;
    // The start-up reminder would open the birthday list 0.1 s after the
    // first showing, at whatever step a test has reached by then (later on
    // a loaded machine). The desk is past its start-up; the reminder's own
    // tests build their main window themselves.
    QObject::disconnect(main_->reminderTimer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(main_->reminderTimer, &QTimer::timeout, main_->reminderTimer, &QTimer::stop);
    currentSession().operatorNumber = options.operatorNumber;
    if (options.show) {
        main_->show();
        if (options.activate)
            QApplication::setActiveWindow(main_);
    }
    prompts_ = new PromptRecorder;
}

void DeskFixture::tearDownDesk()
{
    delete main_;
    main_ = nullptr;
    // The session went with the main window.
    currentSession() = {};
    delete dm_;
    dm_ = nullptr;
    delete prompts_;
    prompts_ = nullptr;
    delete folder_;
    folder_ = nullptr;
    appclock::setNowForTests({});
}

QStringList DeskFixture::captions(MainWindow *main)
{
    QStringList out;
    for (QMdiSubWindow *sub : main->mdiArea->subWindowList())
        out << sub->widget()->windowTitle();
    return out;
}
