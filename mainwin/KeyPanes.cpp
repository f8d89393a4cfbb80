// The status bar's key-state panes: Caps Lock and Num Lock read from the
// desktop's keyboard (XKB on X11), Insert as the program's own insert or
// overwrite mode. Where the keyboard cannot be read, the two lock panes stay
// empty.
#include "TMainForm.h"

#include "platform/desktop/KeyLocks.h"
#include "platform/ui/OverwriteMode.h"

#include <QLabel>
#include <QStatusBar>

namespace {

struct PaneTexts {
    QString on, off, tip;
};

const PaneTexts kCaps{QStringLiteral("大写"), QStringLiteral("小写"), QStringLiteral("大写锁定（Caps Lock）")};
const PaneTexts kNum{QStringLiteral("数字"), QStringLiteral("光标"), QStringLiteral("数字锁定（Num Lock）：小键盘输入数字或移动光标")};
const PaneTexts kInsert{QStringLiteral("改写"), QStringLiteral("插入"), QStringLiteral("按 Insert 键在插入和改写之间切换")};

void showState(QLabel* pane, const PaneTexts& texts, bool known, bool on)
{
    pane->setText(!known ? QString() : on ? texts.on : texts.off);
    pane->setToolTip(known ? texts.tip : QStringLiteral("无法读取键盘状态"));
}

} // namespace

void TMainForm::createKeyPanes(QStatusBar* bar)
{
    auto pane = [bar](const QString& name, int width) {
        auto* l = new QLabel(bar);
        l->setObjectName(name);
        l->setFixedWidth(width);
        l->setAlignment(Qt::AlignCenter);
        bar->addWidget(l);
        return l;
    };
    m_capsPane = pane(QStringLiteral("RzKeyStatus1"), 57);
    m_insertPane = pane(QStringLiteral("RzKeyStatus2"), 72);
    m_numPane = pane(QStringLiteral("RzKeyStatus3"), 50);
    m_overwrite = new OverwriteMode(this);
    connect(m_overwrite, &OverwriteMode::toggled, this, &TMainForm::updateKeyPanes);
    setKeyLocks(KeyLocks::create());
}

void TMainForm::setKeyLocks(std::unique_ptr<KeyLocks> locks)
{
    m_keyLocks = std::move(locks);
    if (m_keyLocks)
        connect(m_keyLocks.get(), &KeyLocks::changed, this, &TMainForm::updateKeyPanes);
    updateKeyPanes();
}

void TMainForm::updateKeyPanes()
{
    const KeyLocks::State locks = m_keyLocks ? m_keyLocks->state() : KeyLocks::State{};
    showState(m_capsPane, kCaps, locks.known, locks.capsLock);
    showState(m_numPane, kNum, locks.known, locks.numLock);
    showState(m_insertPane, kInsert, true, m_overwrite && m_overwrite->isOn());
}
