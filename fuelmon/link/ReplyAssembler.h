#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

namespace fuelmon {

// Puts a lane's replies together from the pieces the port delivers. A reply ends with
// CR LF; it may arrive in any number of pieces, and one piece may end one reply and
// begin the next. An unfinished reply is dropped when it grows past MaxPendingBytes or
// when its next piece comes more than StaleAfterMs later (the meter gave up on it).
class ReplyAssembler
{
public:
    static constexpr qsizetype MaxPendingBytes = 256;
    static constexpr qint64 StaleAfterMs = 1000;

    // Adds one received piece and returns the replies it completed, without CR LF. When
    // `overlong` is given it is set to the number of unfinished replies dropped for their
    // length (0 or 1); a stale one is dropped silently, like any bytes before a reply.
    QList<QByteArray> Add(const QByteArray& piece, int* overlong = nullptr);

    // Forgets any unfinished reply.
    void Clear();

    const QByteArray& Pending() const { return pending_; }

private:
    QByteArray pending_;
    QElapsedTimer sinceLastPiece_;
};

} // namespace fuelmon
