#pragma once

#include "SimOptions.h"

#include <QByteArray>
#include <QRandomGenerator>

// Line noise on the way from the meter: chosen replies get stray bytes before them and/or
// one of their bytes changed into a byte that no reply holds, so the line is no reply.
class LineNoise
{
public:
    explicit LineNoise(const SimOptions& options);

    // The reply as it goes out (without CR LF); `number` counts the replies from 1.
    QByteArray Apply(const QByteArray& reply, qint64 number);

    // The bytes a garbled reply gets: never a digit, sign, dot, blank or status byte.
    static const QByteArray& NoiseBytes();

private:
    QByteArray stray_;
    bool garble_;
    int percent_;
    int from_;
    QRandomGenerator random_;
};
