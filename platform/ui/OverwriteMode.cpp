/*
 * Installs an application-wide event filter that switches between insert and overwrite typing with
 * the Insert key. In a line box it overwrites by selecting the characters after the caret that a
 * typed key or committed input-method text will replace, so the insertion overwrites the
 * selection. Multi-line editors use their built-in overwrite mode. It is set on all existing ones
 * at each toggle and on any editor when it gains focus.
 */
#include "OverwriteMode.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The line box a key or input-method event goes to (an editable combo box's own).
QLineEdit* lineBoxOf(QObject* watched)
{
    if (auto* edit = qobject_cast<QLineEdit*>(watched))
        return edit;
    if (auto* combo = qobject_cast<QComboBox*>(watched); combo && combo->isEditable())
        return combo->lineEdit();
    return nullptr;
}

} // namespace

OverwriteMode::OverwriteMode(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

OverwriteMode::~OverwriteMode()
{
    qApp->removeEventFilter(this);
}

void OverwriteMode::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            plain->setOverwriteMode(on);
        else if (auto* rich = qobject_cast<QTextEdit*>(w))
            rich->setOverwriteMode(on);
    }
    emit toggled(on);
}

void OverwriteMode::selectReplaced(QLineEdit* edit, int count)
{
    // An existing selection is replaced by typing anyway, so it is left alone.
    if (!edit || edit->isReadOnly() || edit->hasSelectedText() || count <= 0)
        return;
    const int from = edit->cursorPosition();
    // Example: text "abcdef" with the caret at 4 and 3 typed characters gives min(3, 2) = 2, so
    // "ef" is selected. At the end of the text nothing is selected and the text is inserted.
    const int replaced = qMin(count, int(edit->text().size()) - from);
    if (replaced > 0)
        edit->setSelection(from, replaced);
}

bool OverwriteMode::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!watched->isWidgetType())
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        // A key event passes every widget from the focus up: only its first stop counts.
        if (watched != QApplication::focusWidget())
            break;
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            // The Insert key still passes on, because the filter never consumes events.
            setOn(!m_on);
            break;
        }
        // Shift is allowed, so capitals overwrite too. Control, Alt and Meta combinations are
        // shortcuts and are skipped.
        if (m_on && !key->text().isEmpty() && key->text().at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            selectReplaced(lineBoxOf(watched), int(key->text().size()));
        break;
    }
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(event);
        // Only a plain commit with no composition in progress replaces characters.
        if (m_on && !im->commitString().isEmpty() && im->preeditString().isEmpty())
            selectReplaced(lineBoxOf(watched), int(im->commitString().size()));
        break;
    }
    case QEvent::FocusIn:
        if (auto* plain = qobject_cast<QPlainTextEdit*>(watched))
            plain->setOverwriteMode(m_on);
        else if (auto* rich = qobject_cast<QTextEdit*>(watched))
            rich->setOverwriteMode(m_on);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
