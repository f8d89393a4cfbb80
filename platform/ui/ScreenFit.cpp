#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ScreenFit {

namespace {

QScreen* screenOf(const QWidget* window)
{
    if (window) {
        if (const QWidget* parent = window->parentWidget())
            if (QScreen* s = parent->window()->screen())
                return s;
        if (QScreen* s = window->screen())
            return s;
    }
    return QGuiApplication::primaryScreen();
}

// The frame the window has or, before it is shown, the room kept for one.
QMargins frameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    if (window->isVisible() && frame != inner)
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    return {FrameWidth / 2, FrameHeight - FrameWidth / 2, FrameWidth / 2, FrameWidth / 2};
}

} // namespace

QRect availableArea(const QWidget* window)
{
    QScreen* screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect();
}

QSize largestSize(const QWidget* window)
{
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QMargins m = frameOf(window);
    return QSize(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
}

void fit(QWidget* window)
{
    if (!window)
        return;
    const QRect area = availableArea(window);
    if (area.isEmpty() || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // What the window's content needs (with the fonts this machine has), also
    // where the window was given a smaller fixed size, but never more than the screen.
    QSize wanted = window->size();
    if (window->layout())
        wanted = wanted.expandedTo(window->minimumSizeHint());
    const QSize size = wanted.boundedTo(largestSize(window));
    if (window->minimumSize() == window->maximumSize()) {
        window->setFixedSize(size);
    } else {
        window->setMinimumSize(window->minimumSize().boundedTo(size));
        window->setMaximumSize(window->maximumSize().expandedTo(size));
        window->resize(size);
    }

    // A window placed by its code is moved back onto the screen; dialogs that
    // were not placed are centred on their parent by Qt, within the screen.
    const QMargins m = frameOf(window);
    const QRect frame(window->pos(), size.grownBy(m));
    if (window->testAttribute(Qt::WA_Moved) && !area.contains(frame))
        window->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

void maximize(QWidget* window)
{
    if (!window)
        return;
    const QRect area = availableArea(window);
    if (!area.isEmpty())
        window->setGeometry(area);
    window->setWindowState((window->windowState() & ~Qt::WindowFullScreen) | Qt::WindowMaximized);
}

} // namespace ScreenFit
