/*
 * Decides, one second at a time, when a lane's loading is to be recorded.
 */
#include "fuelmon/link/LoadingWatch.h"

#include "fuelmon/link/MeterReply.h"

namespace fuelmon {

bool LoadingWatch::Tick(bool hasReading, const QString& statusCode)
{
    if (!hasReading)
        return false;
    ++counter_;
    // Counting tests only at exactly RecordTick, while Waiting tests on every later second with a
    // reading. Done never tests again.
    const bool testNow = (state_ == State::Counting && counter_ == RecordTick) || state_ == State::Waiting;
    if (!testNow)
        return false;
    // With an in-progress status at count 15, the state becomes Waiting. The next reading second
    // whose status is no longer in progress ends the watch.
    if (IsLoadingInProgress(statusCode)) {
        state_ = State::Waiting;
        return false;
    }
    state_ = State::Done;
    return IsLoadingFinished(statusCode);
}

} // namespace fuelmon
