#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

// Lets a window see key presses before its controls do (the form's key
// preview): every key press aimed at a control of the window, popups
// excepted, goes to the handler first; a handler that returns true has used
// the key and the control never sees it.
class KeyPreview : public QObject {
public:
    using Handler = std::function<bool(QKeyEvent*)>;

    KeyPreview(QWidget* window, Handler handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    Handler m_handler;
};
