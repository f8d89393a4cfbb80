/*
 * Works out the meter's reply for a loading from the time since the first poll alone, with no
 * state kept between polls.
 */
#include "SimulatedLoading.h"

#include "fuelmon/link/MeterReply.h"

#include <algorithm>

SimulatedLoading::SimulatedLoading(double totalKg, double rateKgPerS)
    : totalKg_(totalKg)
    , rateKgPerS_(rateKgPerS)
{
}

QByteArray SimulatedLoading::ReplyAt(qint64 elapsedNs) const
{
    // At 20 kg/s and 5e9 ns, 100 of 400 kg are in, so the reply reads 100.00; the total caps it.
    const double soFar = std::min(totalKg_, rateKgPerS_ * double(elapsedNs) / 1e9);
    const bool finished = soFar >= totalKg_;
    const char status = finished ? fuelmon::StatusFinished : fuelmon::StatusRunning;
    return QByteArray(1, status) + QByteArray::number(finished ? totalKg_ : soFar, 'f', 2);
}
