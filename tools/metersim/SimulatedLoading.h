#pragma once

#include <QByteArray>

// A loading as the meter reports it: it starts at the first poll and runs at a fixed flow
// until the whole quantity is in. While it runs a reply is "<" and the quantity so far,
// afterwards ":" and the whole quantity, both in kilograms with two decimals.
class SimulatedLoading
{
public:
    SimulatedLoading(double totalKg, double rateKgPerS);

    // The reply (without CR LF) for a poll `elapsedNs` nanoseconds after the first one.
    QByteArray ReplyAt(qint64 elapsedNs) const;

private:
    double totalKg_;
    double rateKgPerS_;
};
