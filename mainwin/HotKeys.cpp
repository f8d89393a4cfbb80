#include "HotKeys.h"

#include "TMainForm.h"

#include <QAction>
#include <QEvent>
#include <QApplication>
#include <QToolBar>
#include <QToolButton>

const QList<HotKeyRow>& hotKeyTable()
{
    static const QList<HotKeyRow> rows{
        {1, Qt::Key_F1, Qt::NoModifier, QStringLiteral("FirstRecordBtn")},
        {2, Qt::Key_F2, Qt::NoModifier, QStringLiteral("PreviousRecordBtn1")},
        {3, Qt::Key_F3, Qt::NoModifier, QStringLiteral("NextRecordBtn1")},
        {4, Qt::Key_F4, Qt::NoModifier, QStringLiteral("LastRecordBtn1")},
        {5, Qt::Key_Return, Qt::ControlModifier, QStringLiteral("EditBtn1")},
        {6, Qt::Key_Delete, Qt::ControlModifier, QStringLiteral("RecycleBtn1")},
        {7, Qt::Key_F8, Qt::NoModifier, QStringLiteral("BtnRecycle")},
        {8, Qt::Key_S, Qt::ControlModifier, QStringLiteral("SaveBtn1")},
        {9, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("ViewBtn1")},
        {10, Qt::Key_T, Qt::ControlModifier, QStringLiteral("BtnViewList")},
        {11, Qt::Key_O, Qt::ControlModifier, QStringLiteral("ExportBtn1")},
        {12, Qt::Key_I, Qt::ControlModifier, QStringLiteral("BtnViewIcons")},
        {13, Qt::Key_P, Qt::ControlModifier, QStringLiteral("PrintBtn1")},
        {14, Qt::Key_F5, Qt::NoModifier, QStringLiteral("BtnRefresh")},
        {15, Qt::Key_1, Qt::ControlModifier, QStringLiteral("BtnSecurity")},
        {16, Qt::Key_F11, Qt::NoModifier, QStringLiteral("BtnExit")},
    };
    return rows;
}

HotKeys::HotKeys(TMainForm* form, std::unique_ptr<GlobalHotKeys> service)
    : QObject(form), m_form(form), m_service(std::move(service))
{
    setObjectName(QStringLiteral("HotKeys"));
    for (const HotKeyRow& row : hotKeyTable())
        if (m_service->add(row.number, row.key, row.modifiers))
            m_registered << row.number;
    // Queued: the command runs from the event loop, not from inside the key's delivery.
    connect(m_service.get(), &GlobalHotKeys::activated, this, &HotKeys::press, Qt::QueuedConnection);
    form->installEventFilter(this);
}

HotKeys::~HotKeys()
{
    release();
}

void HotKeys::release()
{
    if (m_service)
        m_service->removeAll();
    m_registered.clear();
}

void HotKeys::press(int number)
{
    // Not while a dialog or a progress box is up: a command must not start
    // inside another one.
    if (QApplication::activeModalWidget())
        return;
    for (const HotKeyRow& row : hotKeyTable()) {
        if (row.number != number)
            continue;
        QToolButton* button = m_form->toolButton(row.button);
        if (!button || !button->isEnabled())
            return;
        // The toolbar hides a button through its action; a button the user's
        // rights hide is not pressed by its key either.
        if (auto* bar = qobject_cast<QToolBar*>(button->parentWidget()))
            for (QAction* action : bar->actions())
                if (bar->widgetForAction(action) == button && !action->isVisible())
                    return;
        button->click();
        return;
    }
}

bool HotKeys::eventFilter(QObject* watched, QEvent* event)
{
    // Closing hides the window; a minimised window stays visible to Qt.
    if (watched == m_form && event->type() == QEvent::Hide && !m_form->isVisible())
        release();
    return QObject::eventFilter(watched, event);
}

void TMainForm::connectHotKeys()
{
    // While the program has the focus, unless the desktop-wide keys are
    // turned on in the system settings.
    new HotKeys(this, GlobalHotKeys::create(this, m_globalHotKeys));
    HotKeyIds.clear();
    for (const HotKeyRow& row : hotKeyTable())
        HotKeyIds << row.number;
    if (QToolButton* help = toolButton(QStringLiteral("HelpBtn1")))
        connect(help, &QToolButton::clicked, this, &TMainForm::HelpBtn1Click);
}
