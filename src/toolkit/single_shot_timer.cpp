/*
 * Wraps a QTimer hidden in Impl, so that users of the header need no Qt. The connection ends with
 * the timer that Impl owns, so destroying the object also ends the calls.
 */
#include "toolkit/single_shot_timer.h"

#include <QObject>
#include <QTimer>

namespace platform {

struct SingleShotTimer::Impl {
    QTimer timer;
};

SingleShotTimer::SingleShotTimer(std::function<void()> call) : impl_(std::make_unique<Impl>())
{
    impl_->timer.setSingleShot(true);
    QObject::connect(&impl_->timer, &QTimer::timeout, [call = std::move(call)] { call(); });
}

SingleShotTimer::~SingleShotTimer() = default;

void SingleShotTimer::Start(int milliseconds) { impl_->timer.start(milliseconds); }

void SingleShotTimer::Stop() { impl_->timer.stop(); }

bool SingleShotTimer::IsWaiting() const { return impl_->timer.isActive(); }

}  // namespace platform
