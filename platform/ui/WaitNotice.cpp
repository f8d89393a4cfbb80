/*
 * Shows a frameless, application-modal box with a text and an endless bar over a window, together
 * with the wait cursor, for as long as the object lives; the destructor undoes both.
 */
#include "WaitNotice.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

WaitNotice::WaitNotice(QWidget* over, const QString& text)
{
    m_box = new QWidget(over, Qt::Dialog | Qt::FramelessWindowHint);
    m_box->setObjectName(QStringLiteral("WaitNotice"));
    m_box->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(m_box);
    auto* label = new QLabel(text, m_box);
    label->setObjectName(QStringLiteral("WaitNoticeText"));
    auto* bar = new QProgressBar(m_box);
    bar->setRange(0, 0);   // no steps to count: the bar only moves
    bar->setTextVisible(false);
    layout->addWidget(label);
    layout->addWidget(bar);
    m_box->adjustSize();
    if (over) {
        const QWidget* window = over->window();
        // Centred on the top-level window; e.g. a window centre of (500,400) and a box rect centre
        // of (100,30) put the box at (400,370).
        m_box->move(window->geometry().center() - m_box->rect().center());
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_box->show();
    m_box->raise();
    // Painted now: the work that follows holds the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_box->repaint();
}

WaitNotice::~WaitNotice()
{
    // The constructor sets exactly one override cursor, and this single restore pairs with it.
    QApplication::restoreOverrideCursor();
    delete m_box;
}
