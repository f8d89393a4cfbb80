/*
 * Buffers a lane's port bytes and cuts them into CR LF terminated replies; Add applies the time
 * and size limits, and Clear resets both.
 */
#include "fuelmon/link/ReplyAssembler.h"

namespace fuelmon {

namespace {

const QByteArray LineEnd("\r\n");

} // namespace

QList<QByteArray> ReplyAssembler::Add(const QByteArray& piece, int* overlong)
{
    if (overlong)
        *overlong = 0;
    // Staleness is judged before appending, so a late piece starts a fresh buffer; an invalid
    // timer after Clear skips the check.
    if (!pending_.isEmpty() && sinceLastPiece_.isValid() && sinceLastPiece_.elapsed() > StaleAfterMs)
        pending_.clear();
    sinceLastPiece_.start();

    pending_.append(piece);
    QList<QByteArray> replies;
    qsizetype end;
    while ((end = pending_.indexOf(LineEnd)) >= 0) {
        replies.append(pending_.left(end));
        pending_.remove(0, end + LineEnd.size());
    }
    if (pending_.size() > MaxPendingBytes) {
        pending_.clear();
        if (overlong)
            *overlong = 1;
    }
    return replies;
}

void ReplyAssembler::Clear()
{
    pending_.clear();
    sinceLastPiece_.invalidate();
}

} // namespace fuelmon
