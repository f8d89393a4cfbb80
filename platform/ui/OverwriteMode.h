#pragma once

#include <QObject>

class QLineEdit;

// The program's own insert and overwrite modes: the Insert key switches
// between them in every window of the program. In overwrite mode a typed
// character (or an input method's committed text) replaces the characters
// after the caret in a line box instead of pushing them on; text boxes of
// several lines use their own overwrite mode.
class OverwriteMode : public QObject {
    Q_OBJECT
public:
    // Watches the application's key presses from now on.
    explicit OverwriteMode(QObject* parent = nullptr);
    ~OverwriteMode() override;

    bool isOn() const { return m_on; }
    void setOn(bool on);

signals:
    void toggled(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Selects the characters that `count` typed ones replace.
    static void selectReplaced(QLineEdit* edit, int count);

    bool m_on = false;
};
