#include "LineNoise.h"

LineNoise::LineNoise(const SimOptions& options)
    : stray_(options.stray)
    , garble_(options.garble)
    , percent_(options.noisePercent)
    , from_(options.noiseFrom)
    , random_(options.seed)
{
}

const QByteArray& LineNoise::NoiseBytes()
{
    static const QByteArray bytes("#$%&*!?xXkKzZ~^|\x00\x7f\x80\xfe\xff", 21);
    return bytes;
}

QByteArray LineNoise::Apply(const QByteArray& reply, qint64 number)
{
    if ((stray_.isEmpty() && !garble_) || number < from_)
        return reply;
    // Drawn for every reply from the first noisy one on, so a seed gives the same places.
    if (int(random_.bounded(100)) >= percent_)
        return reply;
    QByteArray out = reply;
    if (garble_ && !out.isEmpty())
        out[random_.bounded(int(out.size()))] = NoiseBytes().at(random_.bounded(int(NoiseBytes().size())));
    return stray_ + out;
}
