#include "WorkProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {
// Work below both marks shows no dialog.
constexpr int kQuietRows = 2000;
constexpr int kQuietMs = 700;
// Between two updates of the dialog: often enough for its bar and its Cancel.
constexpr int kUpdateMs = 100;
}

WorkProgress::WorkProgress(QWidget* parent, const QString& title, const QString& label, int total)
    : m_parent(parent), m_title(title), m_label(label), m_total(total)
{
    m_clock.start();
}

WorkProgress::~WorkProgress() = default;

void WorkProgress::ensureDialog()
{
    if (m_dialog || !m_parent)
        return;
    m_dialog = std::make_unique<QProgressDialog>(m_label, QStringLiteral("取消"), 0, std::max(m_total, 0), m_parent);
    m_dialog->setWindowTitle(m_title);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->show();
}

void WorkProgress::tick(int done)
{
    if (!m_parent)
        return;
    const qint64 now = m_clock.elapsed();
    if (!m_dialog && done < kQuietRows && now < kQuietMs)
        return;
    if (m_dialog && now - m_shownAt < kUpdateMs)
        return;
    m_shownAt = now;
    ensureDialog();
    if (m_total > 0)
        m_dialog->setValue(std::min(done, m_total));
    // Paints the dialog and lets its Cancel through; the window below takes no input meanwhile.
    QCoreApplication::processEvents();
}

void WorkProgress::showNow()
{
    ensureDialog();
    if (m_dialog)
        QCoreApplication::processEvents();
}

void WorkProgress::setLabel(const QString& label)
{
    m_label = label;
    if (m_dialog)
        m_dialog->setLabelText(label);
}

void WorkProgress::setTotal(int total)
{
    m_total = total;
    if (m_dialog) {
        m_dialog->setMaximum(std::max(total, 0));
        m_dialog->setValue(0);
    }
}

bool WorkProgress::cancelled() const
{
    return m_dialog && m_dialog->wasCanceled();
}

void WorkProgress::finish()
{
    m_dialog.reset();
}
