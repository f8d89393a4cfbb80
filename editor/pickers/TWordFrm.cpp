/*
 * Lets the user pick one of the distinct values a table column already holds, finding it by typing
 * the pinyin initials of its characters. On first show, loadValues reads the values into m_values
 * and builds m_codes, a parallel list of their pinyin codes. Typing in ComboBox1 filters those
 * codes by prefix, fills the drop-down with the matches and shows the last match in Edit1.
 * Choosing from the drop-down, double-clicking Edit1 or a grid row, picking an input method name,
 * or pressing Enter sets Value and accepts. The close button rejects and leaves Value as the
 * opener set it.
 */
#include "TWordFrm.h"

#include "InputMethods.h"
#include "KeyPreview.h"
#include "Pinyin.h"
#include "DistinctValues.h"
#include "db/DbError.h"
#include "app/TDM.h"
#include "app/look/CommonLook.h"
#include "platform/TextUtil.h"
#include "platform/ui/UiServices.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

// One column of values, titled by the field's name.
class ValueListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the title and the values in one model reset, so attached views drop their current
    // index.
    void reset(const QString& title, const QStringList& values)
    {
        beginResetModel();
        m_title = title;
        m_values = values;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_values.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        // value() gives an empty string for a row past the end instead of failing.
        return m_values.value(index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Rows are numbered from 1 in the vertical header.
        return orientation == Qt::Horizontal ? QVariant(m_title) : QVariant(section + 1);
    }

private:
    QString m_title;
    QStringList m_values;
};

namespace {

// Typed letters become capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // Rewrites the text in place and never rejects it, so the code field always holds capitals
        // to compare with the upper-case letters from pinyinCode.
        input = input.toUpper();
        return Acceptable;
    }
};

QToolButton* navButton(QWidget* parent, const QString& name, Qt::ArrowType arrow, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    // Text is used only when no arrow is asked for.
    if (arrow != Qt::NoArrow)
        b->setArrowType(arrow);
    else
        b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TWordFrm::TWordFrm(const TDM& dm, QWidget* parent) : QDialog(parent), m_connection(dm.connectionName())
{
    setObjectName(QStringLiteral("WordFrm"));
    setWindowTitle(QStringLiteral("选择词汇"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(461, 397);

    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("拼音简码"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // NoInsert and no completer keep the drop-down list to exactly the matches set by
    // ComboBox1Change.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setValidator(new UpperCaseValidator(ComboBox1));
    ComboBox1->setToolTip(QStringLiteral("在下拉列表中选择对应中文词汇"));
    m_matches = new QStringListModel(this);
    ComboBox1->setModel(m_matches);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(QStringLiteral("双击选择词汇"));
    // The filter catches double-clicks on Edit1, for which QLineEdit has no signal.
    Edit1->installEventFilter(this);
    top->addWidget(label);
    top->addWidget(ComboBox1, 1);
    top->addWidget(Edit1, 1);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_model = new ValueListModel(this);

    auto* bottom = new QHBoxLayout;
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("RzDBNavigator1"));
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(0, 0, 0, 0);
    navRow->setSpacing(0);
    // The navigator's four buttons; the connections below rely on this order by indexing
    // navButtons 0 to 3.
    const struct {
        const char* name;
        const char* text;
        const char* hint;
    } buttons[] = {{"First", "|◀", "第一条"}, {"Prior", "◀", "上一条"}, {"Next", "▶", "下一条"}, {"Last", "▶|", "最后一条"}};
    QList<QToolButton*> navButtons;
    for (const auto& b : buttons) {
        auto* btn = navButton(nav, QString::fromLatin1(b.name), Qt::NoArrow, QString::fromUtf8(b.text),
                              QString::fromUtf8(b.hint));
        navRow->addWidget(btn);
        navButtons << btn;
    }
    RzToolButton1 = new QToolButton(this);
    RzToolButton1->setObjectName(QStringLiteral("RzToolButton1"));
    RzToolButton1->setText(QStringLiteral("关闭(&A)"));
    RzToolButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bottom->addWidget(ComboBox2, 1);
    bottom->addWidget(nav);
    bottom->addWidget(RzToolButton1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires once, 10 ms after each filter pass, to place the cursor after the combo box has
    // finished its own updates.
    Timer1->setInterval(10);
    Timer1->setSingleShot(true);

    connect(ComboBox1, &QComboBox::editTextChanged, this, &TWordFrm::ComboBox1Change);
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, &TWordFrm::ComboBox1Select);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TWordFrm::DBGrid1DblClick);
    connect(ComboBox2, qOverload<int>(&QComboBox::activated), this, &TWordFrm::ComboBox2Change);
    connect(RzToolButton1, &QToolButton::clicked, this, &TWordFrm::RzToolButton1Click);
    connect(Timer1, &QTimer::timeout, this, &TWordFrm::Timer1Timer);
    connect(navButtons[0], &QToolButton::clicked, this, [this] { moveGrid(0); });
    // With no current row, row() is -1, so Prior asks for -2 and Next for 0; moveGrid clamps both
    // into range.
    connect(navButtons[1], &QToolButton::clicked, this, [this] { moveGrid(DBGrid1->currentIndex().row() - 1); });
    connect(navButtons[2], &QToolButton::clicked, this, [this] { moveGrid(DBGrid1->currentIndex().row() + 1); });
    connect(navButtons[3], &QToolButton::clicked, this, [this] { moveGrid(m_model->rowCount() - 1); });

    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyPress(e); });
}

TWordFrm::~TWordFrm() = default;

void TWordFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TWordFrm::FormShow()
{
    StyleGrid(DBGrid1);
    loadValues();
    ComboBox2->clear();
    // The input method list starts with nothing selected, so only an explicit pick through
    // activated chooses a name.
    ComboBox2->addItems(InputMethods::installedNames());
    ComboBox2->setCurrentIndex(-1);
    ComboBox1->setFocus();
    DBGrid1->setColumnWidth(0, 300);
}

void TWordFrm::loadValues()
{
    m_values.clear();
    m_codes.clear();
    // Field and Table are checked as plain identifiers before they are given to
    // DistinctValues::read; a rejected name shows an error and leaves the list empty.
    if (!TextUtil::isPlainIdentifier(Field, false) || !TextUtil::isPlainIdentifier(Table, true)) {
        ui().error(this, QStringLiteral("“%1”不是表%2中可以选择的字段").arg(Field, Table));
    } else {
        // A large table takes a moment: the wait cursor meanwhile.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            m_values = DistinctValues::read(m_connection, Table, Field);
            // The override cursor is restored on both the success path and the error path,
            // otherwise it would stay a wait cursor.
            QApplication::restoreOverrideCursor();
        } catch (const DbError& e) {
            QApplication::restoreOverrideCursor();
            ui().error(this, e.message());
        }
    }
    // m_codes is built index for index with m_values, which ComboBox1Change relies on; after a
    // failed read both lists are empty.
    m_codes.reserve(m_values.size());
    for (const QString& v : std::as_const(m_values))
        m_codes << pinyinCode(v);
    m_model->reset(Field, m_values);
    setGridModel(DBGrid1, m_model);
    // The first value becomes current so the navigator has a row to move from.
    if (!m_values.isEmpty())
        DBGrid1->setCurrentIndex(DBGrid1->model()->index(0, 0));
}

void TWordFrm::ComboBox1Change()
{
    // Changing the combo box's list, index and text below emits editTextChanged again; m_updating
    // turns those nested calls away.
    if (m_updating)
        return;
    m_updating = true;
    const QString typed = ComboBox1->currentText();
    QStringList matches;
    QString last;
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        // Prefix match on the pinyin code. With codes "ZGR", "ZH" and "ZG" and typed "ZG", rows 0
        // and 2 match and Edit1 gets the value of row 2. An empty text matches every value, and a
        // text longer than a code never matches it.
        if (m_codes.at(i).left(typed.size()) == typed) {
            matches << m_values.at(i);
            last = m_values.at(i);
        }
    }
    Edit1->clear();
    m_matches->setStringList(matches);
    // Replacing the list and clearing the index can change the edit text, so the typed text is put
    // back afterwards.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(typed);
    Edit1->setText(last);
    m_updating = false;
    Timer1->start();
}

void TWordFrm::Timer1Timer()
{
    Timer1->stop();
    // Moves the cursor to the end of the typed code, capped at position 100.
    ComboBox1->lineEdit()->setCursorPosition(qMin(100, int(ComboBox1->currentText().size())));
}

void TWordFrm::ComboBox1Select(int index)
{
    // Indexes outside the current list are ignored.
    if (index < 0 || index >= ComboBox1->count())
        return;
    choose(ComboBox1->itemText(index));
}

void TWordFrm::Edit1DblClick()
{
    choose(Edit1->text());
}

void TWordFrm::DBGrid1DblClick()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    // The view row is mapped to its source row before indexing m_values; an unmapped or
    // out-of-range row does nothing.
    const int row = gridSourceRow(DBGrid1, current.row());
    if (row < 0 || row >= m_values.size())
        return;
    choose(m_values.at(row));
}

void TWordFrm::ComboBox2Change(int index)
{
    if (index < 0)
        return;
    // The name of the picked input method becomes Value.
    choose(ComboBox2->itemText(index));
}

void TWordFrm::RzToolButton1Click()
{
    reject();
}

bool TWordFrm::FormKeyPress(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    const QString candidate = Edit1->text().trimmed();
    // Enter takes Edit1's trimmed text. When that text is empty, Value keeps what the opener set,
    // and the dialog is accepted either way.
    if (!candidate.isEmpty())
        Value = candidate;
    accept();
    return true;
}

bool TWordFrm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Edit1 && e->type() == QEvent::MouseButtonDblClick) {
        Edit1DblClick();
        // The double-click is consumed after choosing.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TWordFrm::choose(const QString& value)
{
    Value = value;
    accept();
}

void TWordFrm::moveGrid(int row)
{
    // With no model or no rows there is nothing to move to.
    const int count = DBGrid1->model() ? DBGrid1->model()->rowCount() : 0;
    if (count == 0)
        return;
    // The row is clamped into range and then scrolled into view; for example, 7 with 5 rows
    // becomes 4.
    row = qBound(0, row, count - 1);
    DBGrid1->setCurrentIndex(DBGrid1->model()->index(row, 0));
    DBGrid1->scrollTo(DBGrid1->currentIndex());
}
