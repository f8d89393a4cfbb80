#pragma once

#include "platform/desktop/GlobalHotKeys.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class TMainForm;

// One row of the hot-key table: its number, the key with its modifier, and
// the toolbar button it presses.
struct HotKeyRow {
    int number;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString button;
};

// The sixteen hot keys, in the order they are registered.
const QList<HotKeyRow>& hotKeyTable();

// The main window's hot keys: registered when installed, each pressing its
// toolbar button, given back when the window closes. A key another program
// already holds stays with it; a key whose button the user's rights hide does
// nothing.
class HotKeys : public QObject {
    Q_OBJECT
public:
    HotKeys(TMainForm* form, std::unique_ptr<GlobalHotKeys> service);
    ~HotKeys() override;

    // Numbers of the rows that were registered.
    QList<int> registered() const { return m_registered; }
    GlobalHotKeys* service() const { return m_service.get(); }
    void release();

    // Presses the row's button as if clicked, unless the button is hidden.
    void press(int number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainForm* m_form;
    std::unique_ptr<GlobalHotKeys> m_service;
    QList<int> m_registered;
};
