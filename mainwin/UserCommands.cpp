// The main window's part of users and rights: switch user, and showing or
// hiding the toolbar controls and menu groups that need a right.
#include "TMainForm.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "platform/ui/UiServices.h"
#include "users/TLoginFrm.h"

#include <QAction>
#include <QLayout>
#include <QMdiArea>
#include <QScrollArea>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>

namespace {

// What the group bar keeps for one of its pages: the caption button above it
// and the scroll area that holds it.
struct GroupParts {
    // Stays -1 when the page is not in the bar. In that case button and area stay null.
    int index = -1;
    QWidget* button = nullptr;
    QWidget* area = nullptr;
};

// Relies on QToolBox's layout, where each page's caption button sits just before the QScrollArea
// that holds the page. The loop starts at 1 so that i - 1 is valid. If no match is found, button
// and area stay null and callers do nothing.
GroupParts groupParts(QToolBox* bar, const QWidget* page)
{
    GroupParts parts;
    if (!bar || !page)
        return parts;
    parts.index = bar->indexOf(const_cast<QWidget*>(page));
    if (parts.index < 0)
        return parts;
    QLayout* layout = bar->layout();
    for (int i = 1; layout && i < layout->count(); ++i) {
        auto* area = qobject_cast<QScrollArea*>(layout->itemAt(i)->widget());
        if (area && area->widget() == page) {
            parts.area = area;
            parts.button = layout->itemAt(i - 1)->widget();
            break;
        }
    }
    return parts;
}

// A toolbar shows or hides its widgets through their actions.
QAction* actionOf(QToolBar* bar, const QToolButton* button)
{
    // Hiding the QToolButton itself would not take it out of the toolbar. Visibility goes through
    // the action the toolbar created for the widget.
    for (QAction* action : bar->actions())
        if (bar->widgetForAction(action) == button)
            return action;
    return nullptr;
}

} // namespace

void TMainForm::connectUserCommands()
{
    if (QToolButton* b = toolButton(QStringLiteral("BtnSecurity")))
        connect(b, &QToolButton::clicked, this, &TMainForm::BtnSecurityClick);
}

void TMainForm::BtnSecurityClick()
{
    // Editors are closed before the log row. If the log write fails, no login is shown, and the
    // editors stay closed.
    m_mdi->closeAllSubWindows();
    try {
        m_dm.WriteLog(m_session.OperatorName, QStringLiteral("切换"), QString());
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    TLoginFrm::showLogin(*this);
}

void TMainForm::setToolButtonShown(const QString& objectName, bool shown)
{
    // Unknown names do nothing.
    if (QToolButton* button = toolButton(objectName))
        if (QAction* action = actionOf(m_toolbar, button))
            action->setVisible(shown);
}

bool TMainForm::isToolButtonShown(const QString& objectName) const
{
    const QToolButton* button = toolButton(objectName);
    const QAction* action = button ? actionOf(m_toolbar, button) : nullptr;
    return action && action->isVisible();
}

QString TMainForm::menuGroupCaption(const QWidget* group) const
{
    const int index = m_groupBar->indexOf(const_cast<QWidget*>(group));
    // A page that is not in the bar gives an empty caption.
    return index < 0 ? QString() : m_groupBar->itemText(index);
}

void TMainForm::setMenuGroupShown(QWidget* group, bool shown)
{
    const GroupParts parts = groupParts(m_groupBar, group);
    if (!parts.button || !parts.area)
        return;
    parts.button->setVisible(shown);
    const int current = m_groupBar->currentIndex();
    // A shown group's area becomes visible only when it is the current group. If the current group
    // is itself hidden, the newly shown group becomes current instead.
    if (shown) {
        if (current == parts.index)
            parts.area->setVisible(true);
        else if (!isMenuGroupShown(m_groupBar->widget(current)))
            m_groupBar->setCurrentIndex(parts.index);
        return;
    }
    parts.area->setVisible(false);
    if (current != parts.index)
        return;
    // The open group went: open the first group still shown, if any.
    for (int i = 0; i < m_groupBar->count(); ++i) {
        if (isMenuGroupShown(m_groupBar->widget(i))) {
            m_groupBar->setCurrentIndex(i);
            break;
        }
    }
}

QStringList TMainForm::menuGroupCaptions() const
{
    QStringList captions;
    for (const QWidget* group : MenuGroups)
        captions << menuGroupCaption(group);
    return captions;
}

void TMainForm::setMenuGroupShown(const QString& caption, bool shown)
{
    // Every group with that caption is changed, so duplicate captions change together.
    for (QWidget* group : std::as_const(MenuGroups))
        if (menuGroupCaption(group) == caption)
            setMenuGroupShown(group, shown);
}

bool TMainForm::isMenuGroupShown(const QWidget* group) const
{
    const GroupParts parts = groupParts(m_groupBar, group);
    // isHidden, unlike isVisible, gives the same answer whether or not the bar is on screen yet.
    return parts.button && !parts.button->isHidden();
}
