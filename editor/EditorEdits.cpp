// The edit area of the record editor: the generated labelled edit boxes, their
// focus colours and input methods, the helpers opened by a double-click, and
// the copy of the grid's current row into the boxes.
#include "TTabulonFrm.h"

#include "EditorDataSet.h"
#include "FieldValueText.h"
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

namespace {

constexpr int kEditWidth = 150;
constexpr int kColumnStep = 160;
constexpr int kRowStep = 50;
constexpr int kFirstLeft = 50;
constexpr int kFirstTop = 30;
constexpr int kPerRow = 5;

void setBase(QLineEdit* edit, const QColor& color)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, color);
    edit->setPalette(p);
}

} // namespace

void TTabulonFrm::GreateEdit(int k, const QString& caption)
{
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

    auto* label = new QLabel(caption, Panel1);
    label->setObjectName(edit->objectName() + QStringLiteral("Label"));
    label->setFont(bold);
    label->setBuddy(edit);
    edit->setProperty("labelText", caption);
    edit->setProperty("labelWidget", QVariant::fromValue<QObject*>(label));

    // Five to a row: left 50 + 160 * (k mod 5), top 30 + 50 * (k div 5).
    const int c = k % kPerRow;
    const QLineEdit* prev = k > 0 ? FieldEdits.value(k - 1) : nullptr;
    const int left = c == 0 || !prev ? kFirstLeft : prev->x() + kColumnStep;
    int top = kFirstTop;
    if (prev)
        top = c == 0 ? prev->y() + kRowStep : prev->y();
    edit->move(left, top);
    label->adjustSize();
    label->move(left, top - label->height() - 2);

    RzTabControl1->setFixedHeight((k / kPerRow + 1) * 55 + 30);
    Panel1->setMinimumSize(qMax(Panel1->minimumWidth(), left + kEditWidth + kFirstLeft),
                           qMax(Panel1->minimumHeight(), top + edit->height() + 10));
    if (prev)
        QWidget::setTabOrder(const_cast<QLineEdit*>(prev), edit);
    label->show();
    edit->show();
}

void TTabulonFrm::OnColor(QLineEdit* edit)
{
    setBase(edit, WinColor::toQColor(16764573));
    const int k = editIndex(edit);
    const bool chinese = k >= 0 && k < ChineseInput.size() && ChineseInput.at(k);
    if (chinese) {
        // Chinese input: the input method is on; the user's preferred one is
        // named for frameworks that read it.
        edit->setAttribute(Qt::WA_InputMethodEnabled, true);
        edit->setInputMethodHints(Qt::ImhNone);
        edit->setProperty("preferredInputMethod", m_host.session().PreferredIme);
    } else {
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    }
    if (edit->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

void TTabulonFrm::OnExColor(QLineEdit* edit)
{
    setBase(edit, QApplication::palette(edit).color(QPalette::Base));
}

void TTabulonFrm::OnDbClK(QLineEdit* edit)
{
    const int k = editIndex(edit);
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
    edit->setText(a == UiServices::Answer::Yes ? QStringLiteral("True") : QStringLiteral("False"));
}

void TTabulonFrm::SetImage(QLineEdit* edit)
{
    const QString file = ui().openFileName(
        this, QStringLiteral("打开"), edit->text(),
        QStringLiteral("图片文件 (*.bmp *.gif *.jpg *.jpeg *.png *.ico *.emf *.wmf);;所有文件 (*)"));
    if (!file.isEmpty())
        edit->setText(QFileInfo(file).absoluteFilePath());
}

void TTabulonFrm::GridToData()
{
    for (QLineEdit* edit : FieldEdits) {
        if (!edit)
            continue;
        const int column = ADOQuery1->fieldIndex(labelOf(edit));
        const int k = editIndex(edit);
        const FieldType type = k >= 0 && k < FieldTypes.size() ? FieldTypes::match(FieldTypes.at(k)) : FieldType::Unknown;
        const QVariant v = column >= 0 ? ADOQuery1->value(column) : QVariant();
        edit->setText(FieldValueText::editText(v, type));
    }
}
