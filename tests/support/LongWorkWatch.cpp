#include "LongWorkWatch.h"

#include "core/Progress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

namespace {

// Firings of the timer with the dialog shown before the work is let go.
constexpr int kTicksShown = 3;
// A dialog that never shows fails the test instead of hanging it.
constexpr int kGiveUpTicks = 6000;

QProgressDialog *shownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("longWorkDialog") && w->isVisible())
            return qobject_cast<QProgressDialog *>(w);
    return nullptr;
}

} // namespace

LongWorkWatch::LongWorkWatch(Then then) : then_(then)
{
    Progress::setCheckHookForTests([this] {
        // The work is held once, at its first look.
        if (waiting_.exchange(true))
            return;
        held_ = 1;
        go_.acquire();
    });
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(10);
}

LongWorkWatch::~LongWorkWatch()
{
    Progress::setCheckHookForTests({});
    go_.release(8);
}

void LongWorkWatch::tick()
{
    ++ticks_;
    QProgressDialog *dialog = shownDialog();
    if (dialog) {
        ++ticksWhileShown;
        if (!labels.contains(dialog->labelText()))
            labels << dialog->labelText();
        if (!titles.contains(dialog->windowTitle()))
            titles << dialog->windowTitle();
        modal = dialog->isModal();
    }
    if (held_ != 1 || released_)
        return;
    if (dialog && ticksWhileShown >= kTicksShown) {
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        cancelOffered = cancel && cancel->isVisible();
        if (then_ == Then::Cancel && cancelOffered)
            QTest::mouseClick(cancel, Qt::LeftButton);
        released_ = true;
        go_.release();
    } else if (ticks_ > kGiveUpTicks) {
        released_ = true;
        go_.release();
    }
}
