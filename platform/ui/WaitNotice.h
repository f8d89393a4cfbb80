#pragma once

#include <QString>

class QWidget;
class QLabel;

// A step that keeps the window busy for a while without progress of its own
// (one long statement: a delete set, an undo) shows this while it runs: a
// small box over the window saying what is being done, with a moving bar, and
// the wait cursor. The box is painted before the work starts, so the window
// never looks frozen; it goes when the notice is destroyed.
class WaitNotice {
public:
    WaitNotice(QWidget* over, const QString& text);
    ~WaitNotice();

    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

private:
    QWidget* m_box = nullptr;
};
