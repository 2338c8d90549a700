#include "Progress.h"

namespace {

std::function<void()> &checkHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void Progress::setLabel(const QString &label)
{
    QMutexLocker lock(&mutex_);
    label_ = label;
}

void Progress::checkCancel()
{
    if (checkHook())
        checkHook()();
    if (cancelRequested())
        throw Cancelled();
}

Progress::State Progress::state() const
{
    QMutexLocker lock(&mutex_);
    return {label_, total_.load(), done_.load(), cancellable_.load()};
}

void Progress::setCheckHookForTests(std::function<void()> hook)
{
    checkHook() = std::move(hook);
}
