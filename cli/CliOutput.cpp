#include "CliOutput.h"

#include <cstdio>
#include <unistd.h>

namespace {

void put(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

CliOutput::CliOutput() : m_terminal(isatty(STDERR_FILENO) == 1) {}

void CliOutput::error(const QString& text)
{
    endProgress();
    put(stderr, QStringLiteral("tabulon-cli: ") + text + QLatin1Char('\n'));
}

void CliOutput::progress(const QString& text)
{
    if (!m_terminal)
        return;
    // Back to the start of the line, the new text, the rest of the old one cleared.
    put(stderr, QStringLiteral("\r") + text + QStringLiteral("\x1b[K"));
    m_progressOpen = true;
}

void CliOutput::endProgress()
{
    if (!m_progressOpen)
        return;
    put(stderr, QStringLiteral("\n"));
    m_progressOpen = false;
}

void CliOutput::result(const QString& text)
{
    endProgress();
    put(stdout, text + QLatin1Char('\n'));
}
