#include "DeskFixture.h"

#include "data/dm1frm.h"
#include "login/login.h"
#include "ui/Clock.h"

void DeskFixture::setUpDesk(const DeskOptions &options)
{
    if (options.now.isValid())
        ui::setNowForTests(options.now);
    folder_ = new TestFolder;
    dm_ = new TDM1;
    dm_->connectDatabase(TestFolder::kPassword);
    main_ = new TMAIN;
    if (!options.operatorNumber.isEmpty()) {
        loginform = new Tloginform(main_);
        loginform->CurrentOperator = options.operatorNumber;
    }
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
    // The login form went with the main window it belonged to.
    loginform = nullptr;
    delete dm_;
    dm_ = nullptr;
    delete prompts_;
    prompts_ = nullptr;
    delete folder_;
    folder_ = nullptr;
    ui::setNowForTests({});
}

QStringList DeskFixture::captions(TMAIN *main)
{
    QStringList out;
    for (QMdiSubWindow *sub : main->Image1->subWindowList())
        out << sub->widget()->windowTitle();
    return out;
}
