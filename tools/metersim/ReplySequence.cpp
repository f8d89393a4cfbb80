/*
 * Hands out scripted replies in order, and splits bytes into near-equal pieces.
 */
#include "ReplySequence.h"

#include <algorithm>

ReplySequence::ReplySequence(QList<QByteArray> replies)
    : replies_(std::move(replies))
{
}

QByteArray ReplySequence::Next()
{
    if (replies_.isEmpty())
        return QByteArray();
    const QByteArray reply = replies_.at(next_);
    // Once the last reply is reached, it repeats for every later poll.
    if (next_ + 1 < replies_.size())
        ++next_;
    return reply;
}

QList<QByteArray> SplitIntoPieces(const QByteArray& bytes, int pieces)
{
    // The count is clamped to 1..size, with no empty pieces unless the input is empty. For
    // example, 5 bytes in 3 pieces end at 1, 3 and 5, giving sizes 1, 2 and 2.
    const qsizetype count = std::clamp<qsizetype>(pieces, 1, std::max<qsizetype>(bytes.size(), 1));
    QList<QByteArray> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype end = bytes.size() * (i + 1) / count;
        parts.append(bytes.mid(start, end - start));
        start = end;
    }
    return parts;
}
