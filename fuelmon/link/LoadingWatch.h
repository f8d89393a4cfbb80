#pragma once

#include <QString>

namespace fuelmon {

// The loading watch of one lane, ticked once a second: it counts the seconds at which the
// lane had a reading and tells when the lane's loading is to be recorded. The test is made
// when the count reaches RecordTick: a finished loading is recorded then; a loading still
// in progress is waited for, and recorded at the first later second at which it has
// finished; any other status means no record while the console stays open. A lane is
// recorded at most once.
class LoadingWatch
{
public:
    static constexpr int RecordTick = 15;

    // One second of the watch. `hasReading` is false while the lane reading is "Null";
    // `statusCode` is the lane status code. True when the loading is to be recorded now.
    bool Tick(bool hasReading, const QString& statusCode);

    // Seconds counted so far (seconds with a reading).
    int Counter() const { return counter_; }

    // True while the test found a loading in progress and waits for its end.
    bool Waiting() const { return state_ == State::Waiting; }

private:
    enum class State { Counting, Waiting, Done };

    int counter_ = 0;
    State state_ = State::Counting;
};

} // namespace fuelmon
