#pragma once

#include <QByteArray>
#include <QList>

// The scripted replies of the simulated meter: each poll takes the next one, and once
// the script is used up the last reply is repeated.
class ReplySequence
{
public:
    explicit ReplySequence(QList<QByteArray> replies);

    bool IsEmpty() const { return replies_.isEmpty(); }

    // The next reply, without CR LF (empty when there are none).
    QByteArray Next();

private:
    QList<QByteArray> replies_;
    qsizetype next_ = 0;
};

// Cuts bytes into `pieces` parts of nearly equal length (fewer when there are fewer bytes).
QList<QByteArray> SplitIntoPieces(const QByteArray& bytes, int pieces);
