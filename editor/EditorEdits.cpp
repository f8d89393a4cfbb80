// The edit area of the record editor: the generated labelled edit boxes, their
// focus colours and input methods, the helpers opened by a double-click, and
// the copy of the grid's current row into the boxes.
#include "TTabulonFrm.h"

#include "EditorDataSet.h"
#include "FieldValueText.h"
#include "MaskedCellDelegate.h"
#include "editor/pickers/InputMethods.h"
#include "editor/pickers/TWordFrm.h"
#include "editor/pickers/TWord_DateFrm.h"
#include "app/host/AppHost.h"
#include "platform/WinColor.h"
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {

// The column step is the box width plus a 10-pixel gap between boxes in a row.
constexpr int kEditWidth = 150;
constexpr int kColumnStep = 160;
constexpr int kRowStep = 50;
constexpr int kFirstLeft = 50;
constexpr int kFirstTop = 30;
constexpr int kPerRow = 5;

// Only the Base role changes, so the text and the other palette colours stay as they were.
void setBase(QLineEdit* edit, const QColor& color)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, color);
    edit->setPalette(p);
}

} // namespace

void TTabulonFrm::GreateEdit(int k, const QString& caption)
{
    // FieldEdits grows with null slots so that box k can be created in any order; GridToData and
    // loadVersion skip the nulls.
    while (FieldEdits.size() <= k)
        FieldEdits << nullptr;
    auto* edit = new QLineEdit(Panel1);
    FieldEdits[k] = edit;
    edit->setObjectName(QStringLiteral("EIT") + QString::number(k));
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->setToolTip(QStringLiteral("双击选择词汇/快捷键F1-F4复制数据到编辑区"));
    QFont bold = font();
    bold.setBold(true);
    edit->setFont(bold);
    edit->resize(kEditWidth, edit->sizeHint().height());
    if (isPasswordField(k)) {
        // A typed password; the stored digest never comes into the box.
        edit->setEchoMode(QLineEdit::Password);
    } else if (k < FieldWidths.size() && FieldWidths.at(k) > 0) {
        // Only VarChar and Image fields are limited to their field width; boxes of other types
        // have no length limit.
        const FieldType type = FieldTypes::match(FieldTypes.value(k));
        if (type == FieldType::VarChar || type == FieldType::Image)
            edit->setMaxLength(FieldWidths.at(k));
    }

    auto* label = new QLabel(caption, Panel1);
    label->setObjectName(edit->objectName() + QStringLiteral("Label"));
    label->setFont(bold);
    label->setBuddy(edit);
    edit->setProperty("labelText", caption);
    edit->setProperty("labelWidget", QVariant::fromValue<QObject*>(label));

    // Five to a row: left 50 + 160 * (k mod 5), top 30 + 50 * (k div 5).
    const int c = k % kPerRow;
    const QLineEdit* prev = k > 0 ? FieldEdits.value(k - 1) : nullptr;
    // Each position follows the previous box rather than k alone. For example, k=7 gives c=2; with
    // box 6 at (210, 80), box 7 goes to (370, 80).
    const int left = c == 0 || !prev ? kFirstLeft : prev->x() + kColumnStep;
    int top = kFirstTop;
    if (prev)
        top = c == 0 ? prev->y() + kRowStep : prev->y();
    edit->move(left, top);
    label->adjustSize();
    // The label sits 2 pixels above its box.
    label->move(left, top - label->height() - 2);

    // The height grows by 55 for each row of boxes, plus 30; k=7 gives (1+1)*55+30 = 140.
    m_editAreaHeight = (k / kPerRow + 1) * 55 + 30;
    fitEditArea();
    // The panel's minimum size only grows, so the edit area can scroll to the farthest box.
    Panel1->setMinimumSize(qMax(Panel1->minimumWidth(), left + kEditWidth + kFirstLeft),
                           qMax(Panel1->minimumHeight(), top + edit->height() + 10));
    // Tab order follows creation order.
    if (prev)
        QWidget::setTabOrder(const_cast<QLineEdit*>(prev), edit);
    label->show();
    edit->show();
}

void TTabulonFrm::fitEditArea()
{
    // The edit area takes its rows' height, but leaves the grid room to show
    // rows; beyond that the boxes scroll inside the edit area.
    const int room = height() - RzPanel1->height() - MinimumGridHeight;
    // The area is never taller than its rows need, but keeps up to the designed height even at the
    // grid's cost. For example, rows 250, room 180 and designed 200 give max(180, 200) = 200.
    RzTabControl1->setFixedHeight(qMax(qMin(m_editAreaHeight, room), qMin(m_editAreaHeight, DesignedEditAreaHeight)));
}

void TTabulonFrm::OnColor(QLineEdit* edit)
{
    setBase(edit, WinColor::toQColor(16764573));
    const int k = editIndex(edit);
    // A k without a Chinese-input entry counts as non-Chinese: the input method is off and Latin
    // hints apply.
    const bool chinese = k >= 0 && k < ChineseInput.size() && ChineseInput.at(k);
    if (chinese) {
        // Chinese input: the input method is on, and the user's preferred one
        // becomes the current one where the desktop's framework has it. The
        // switch waits a moment, so that the framework knows of the box first.
        edit->setAttribute(Qt::WA_InputMethodEnabled, true);
        edit->setInputMethodHints(Qt::ImhNone);
        const QString preferred = m_host.session().PreferredIme;
        edit->setProperty("preferredInputMethod", preferred);
        // A blank preferred name leaves the current input method alone. Tying the timer to the box
        // means the call is dropped if the box is destroyed, and focus is checked again because
        // the user may have left meanwhile.
        if (!preferred.trimmed().isEmpty())
            QTimer::singleShot(ImeSwitchDelayMs, edit, [edit, preferred] {
                if (edit->hasFocus())
                    InputMethods::select(preferred);
            });
    } else {
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    }
    // Only the focused box pushes its new enabled state and hints to the running input method.
    if (edit->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

void TTabulonFrm::OnExColor(QLineEdit* edit)
{
    // Resets Base to the application palette's colour for the box, undoing OnColor.
    setBase(edit, QApplication::palette(edit).color(QPalette::Base));
}

void TTabulonFrm::OnDbClK(QLineEdit* edit)
{
    const int k = editIndex(edit);
    // A box with no known type does nothing; the type is compared upper-cased, and any other type
    // opens no helper.
    if (k < 0 || k >= FieldTypes.size())
        return;
    const QString type = FieldTypes.at(k).toUpper();
    if (type == QStringLiteral("VARCHAR"))
        SetVarchar(edit);
    else if (type == QStringLiteral("DATETIME"))
        SetDateTime(edit);
    else if (type == QStringLiteral("BOOLEAN"))
        SetBoolean(edit);
    else if (type == QStringLiteral("IMAGE"))
        SetImage(edit);
}

void TTabulonFrm::SetVarchar(QLineEdit* edit)
{
    TWordFrm picker(m_host.database(), this);
    picker.Table = m_host.session().CurrentTable;
    picker.Field = labelOf(edit);
    picker.Value = edit->text();
    ui().showModal(&picker);
    edit->setText(picker.Value);
    // The cursor goes to the end of the text, but no further than position 100.
    edit->setCursorPosition(qMin(100, int(edit->text().size())));
}

void TTabulonFrm::SetDateTime(QLineEdit* edit)
{
    TWord_DateFrm picker(this);
    picker.StartText = edit->text();
    ui().showModal(&picker);
    edit->setText(picker.Result);
}

void TTabulonFrm::SetBoolean(QLineEdit* edit)
{
    const UiServices::Answer a = ui().message(this, QStringLiteral("您选择是即为真，选择否即为假？"), QStringLiteral("提示！"),
                                              UiServices::Buttons::YesNo, UiServices::Icon::Information);
    // Any answer other than Yes gives "False".
    edit->setText(a == UiServices::Answer::Yes ? QStringLiteral("True") : QStringLiteral("False"));
}

void TTabulonFrm::SetImage(QLineEdit* edit)
{
    const QString file = ui().openFileName(
        this, QStringLiteral("打开"), edit->text(),
        QStringLiteral("图片文件 (*.bmp *.gif *.jpg *.jpeg *.png *.ico *.emf *.wmf);;所有文件 (*)"));
    // An empty name, as from a cancelled dialog, leaves the box unchanged.
    if (!file.isEmpty())
        edit->setText(QFileInfo(file).absoluteFilePath());
}

void TTabulonFrm::GridToData()
{
    for (QLineEdit* edit : FieldEdits) {
        if (!edit)
            continue;
        // The column is found by the box's label rather than by k, so boxes match grid columns by
        // name even when the statement selects fewer columns or orders them differently.
        const int column = ADOQuery1->fieldIndex(labelOf(edit));
        const int k = editIndex(edit);
        // Password boxes are cleared for every row, so the stored value never reaches them.
        if (isPasswordField(k)) {
            edit->clear();
            continue;
        }
        const FieldType type = k >= 0 && k < FieldTypes.size() ? FieldTypes::match(FieldTypes.at(k)) : FieldType::Unknown;
        // A label with no column in the result shows the edit text of a null value.
        const QVariant v = column >= 0 ? ADOQuery1->value(column) : QVariant();
        edit->setText(FieldValueText::editText(v, type));
    }
    // The totals row of a query (编号 0) is no row of the table.
    m_loadedKey = qMax<qlonglong>(0, ADOQuery1->value(QStringLiteral("编号")).toLongLong());
    m_loadedRow = m_loadedKey > 0 ? ADOQuery1->loadedRow() : RowGuard::Loaded{};
    showLoadedRow();
}

void TTabulonFrm::loadVersion(const QList<QVariant>& values)
{
    for (QLineEdit* edit : FieldEdits) {
        if (!edit)
            continue;
        // Boxes are matched against the snapshot's columns, so boxes whose label is not among them
        // keep their text; the snapshot then holds this version's values.
        const int column = m_loadedRow.columns.indexOf(labelOf(edit));
        const int k = editIndex(edit);
        if (column < 0 || isPasswordField(k))
            continue;
        const FieldType type = k >= 0 && k < FieldTypes.size() ? FieldTypes::match(FieldTypes.at(k)) : FieldType::Unknown;
        edit->setText(FieldValueText::editText(values.value(column), type));
    }
    m_loadedRow.values = values;
}

void TTabulonFrm::clearLoadedRow()
{
    m_loadedKey = 0;
    m_loadedRow = {};
    showLoadedRow();
}

void TTabulonFrm::showLoadedRow()
{
    const QString page = QStringLiteral("数据编辑区");
    // For example, key 42 titles the tab 数据编辑区（编号42）.
    RzTabControl1->setTabText(0, m_loadedKey > 0 ? page + QStringLiteral("（编号") + QString::number(m_loadedKey)
                                                       + QStringLiteral("）")
                                                 : page);
}

bool TTabulonFrm::isPasswordField(int k) const
{
    if (k < 0 || k >= FieldNames.size())
        return false;
    // FieldDef decides from field k's name and type; FieldTypes.value() gives an empty type when
    // the list is shorter.
    FieldDef d;
    d.name = FieldNames.at(k);
    d.type = FieldTypes.value(k);
    return d.isPasswordColumn();
}

void TTabulonFrm::maskPasswordColumns()
{
    // Field k is masked at grid column k+1, and the grid owns each delegate as its parent.
    for (int k = 0; k < FieldNames.size(); ++k)
        if (isPasswordField(k))
            DBGrid1->setItemDelegateForColumn(k + 1, new MaskedCellDelegate(DBGrid1));
}
