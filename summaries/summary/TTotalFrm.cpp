/*
 * The summary window. The constructor builds the widgets, and FormShow fills them on the first
 * show. It offers the editor's columns and the two date columns as time columns, reads the summary
 * items from the database as radio buttons, and restores the last range from ParaQry.ini. A click
 * on an item checks the names, builds the statement with SummaryStatement and runs it into
 * ADOQuery1, shown through a centring proxy. m_statement, m_columns and m_groupCount record that
 * result for the chart and export buttons, which refuse to act while m_statement is empty. Closing
 * through done or the destructor writes the range back once, guarded by m_shown and m_closed.
 */
#include "TTotalFrm.h"

#include "SummaryChart.h"
#include "SummaryStatement.h"
#include "app/TDM.h"
#include "db/DataSetModel.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/gridio/GridExport.h"
#include "app/host/AppHost.h"
#include "app/look/CommonLook.h"
#include "platform/IniFile.h"
#include "platform/TextUtil.h"
#include "platform/spreadsheet/SheetTypes.h"
#include "platform/ui/UiServices.h"
#include "summaries/conditions/TimeRange.h"
#include "summaries/conditions/TimeRangeSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The section of ParaQry.ini that holds the grid's column widths, keyed by result column name and
// shared by every item.
const QString kLayoutSection = QStringLiteral("汇总统计");
const QString kChooseItem = QStringLiteral("请先选择一个汇总项目");

constexpr int kItemWidth = 200;
constexpr int kItemHeight = 24;
constexpr int kItemsPerColumn = 8;

// Chooses how a result cell is shown from its field type. Any type not listed is shown as text.
tabulon::spreadsheet::ColumnKind kindOf(FieldType type)
{
    using tabulon::spreadsheet::ColumnKind;
    switch (type) {
    case FieldType::Int: return ColumnKind::Integer;
    case FieldType::Float: return ColumnKind::Float;
    case FieldType::DateTime: return ColumnKind::DateTime;
    case FieldType::Boolean: return ColumnKind::Boolean;
    default: return ColumnKind::Text;
    }
}

// The result's titles and cells centred.
class CentredCells : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the alignment role is changed. Every other role passes through to ADOQuery1
        // unchanged.
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

TTotalFrm::TTotalFrm(AppHost& host, TTabulonFrm* editor, QWidget* parent)
    : QDialog(parent), m_host(host), m_editor(editor)
{
    setObjectName(QStringLiteral("TotalFrm"));
    auto* v = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(140);
    DP1 = new QDateEdit(this);
    DP1->setObjectName(QStringLiteral("DP1"));
    TP1 = new QTimeEdit(this);
    TP1->setObjectName(QStringLiteral("TP1"));
    DP2 = new QDateEdit(this);
    DP2->setObjectName(QStringLiteral("DP2"));
    TP2 = new QTimeEdit(this);
    TP2->setObjectName(QStringLiteral("TP2"));
    // These starting values are replaced by the saved range in FormShow.
    for (QDateEdit* d : {DP1, DP2}) {
        d->setDisplayFormat(TimeRange::dateFormat());
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
    }
    for (QTimeEdit* t : {TP1, TP2}) {
        t->setDisplayFormat(TimeRange::timeFormat());
        t->setTime(QTime::currentTime());
    }
    top->addWidget(ComboBox1);
    top->addWidget(new QLabel(QStringLiteral("从"), this));
    top->addWidget(DP1);
    top->addWidget(TP1);
    top->addWidget(new QLabel(QStringLiteral("到"), this));
    top->addWidget(DP2);
    top->addWidget(TP2);
    top->addStretch(1);
    v->addLayout(top);

    auto* middle = new QHBoxLayout;
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(DBGrid1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("设置表格宽度"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N1, &QAction::triggered, this, &TTotalFrm::N1Click);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos)); });
    ADOQuery1 = new DataSetModel(m_host.database().connectionName(), this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    // Columns are looked up in m_columns, which follows the result's order. A column past its end,
    // for example after clearResult empties it, is formatted as VarChar.
    ADOQuery1->setFormatter([this](int column, const QVariant& value) -> QVariant {
        const FieldType type = column < m_columns.size() ? m_columns.at(column).second : FieldType::VarChar;
        return tabulon::spreadsheet::shownText(kindOf(type), value);
    });
    middle->addWidget(DBGrid1, 1);

    GroupBox1 = new QGroupBox(QStringLiteral("汇总项目"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Two columns of eight items, the second at left 100, and the note below them.
    GroupBox1->setFixedWidth(itemGeometry(kItemsPerColumn).right() + 20);
    GroupBox2 = new QGroupBox(QStringLiteral("注意"), GroupBox1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* noteLayout = new QVBoxLayout(GroupBox2);
    m_note = new QLabel(QStringLiteral("新建组合项目，每个项目之间应\n以英文状态下的\",\"分割。例如：\n"
                                       "‘发货方,品名’,表示汇总不同\n的发货方下的不同的品名的数量"),
                        GroupBox2);
    noteLayout->addWidget(m_note);
    // Item 7's bottom edge is 30 + 280 + 24 - 1 = 333, which leaves room for the note below it and
    // a 24 px margin.
    GroupBox1->setMinimumHeight(itemGeometry(kItemsPerColumn - 1).bottom() + GroupBox2->sizeHint().height() + 24);
    // Filtering the box's resize events lets placeNote keep the note at the bottom edge.
    GroupBox1->installEventFilter(this);
    middle->addWidget(GroupBox1);
    v->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("图形(&T)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("导出(&O)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) {
        // With no auto-default button, Enter never presses Close or the others. The event filter
        // turns Enter into a focus move instead.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &TTotalFrm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TTotalFrm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TTotalFrm::BitBtn3Click);
    v->addLayout(bottom);

    // This covers only the children that exist now. Radio buttons added later install the filter
    // in addItem.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    resize(1000, 620);
}

TTotalFrm::~TTotalFrm()
{
    // Covers a window that was shown but destroyed without passing through done, so the range is
    // still saved exactly once.
    if (m_shown && !m_closed) {
        m_closed = true;
        FormClose();
    }
}

QRect TTotalFrm::itemGeometry(int i)
{
    // Items 0 to 7 sit at left 18 and items 8 and up at left 100. Their tops repeat every eight
    // items, 40 px apart, so item 9 lands at (100, 70).
    const int left = i < kItemsPerColumn ? 18 : 100;
    const int top = 30 + 40 * (i % kItemsPerColumn);
    return QRect(left, top, kItemWidth, kItemHeight);
}

void TTotalFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FormShow runs only on the first show. Later shows, for example after a minimise, keep the
    // items already added.
    if (!m_shown)
        FormShow();
}

void TTotalFrm::FormShow()
{
    if (m_shown)
        return;
    m_shown = true;
    ItemCount = 0;

    // Without an editor, only the two date columns are offered and no field is summed, so a result
    // holds only groups and counts.
    TTabulonFrm* ed = m_editor;
    m_table = m_host.session().CurrentTable;
    if (ed) {
        m_caption = ed->caption();
        m_fieldNames = ed->FieldNames;
        m_fieldTypes = ed->FieldTypes;
        if (ed->RzComboBox1)
            for (int i = 0; i < ed->RzComboBox1->count(); ++i)
                ComboBox1->addItem(ed->RzComboBox1->itemText(i));
    }
    ComboBox1->addItem(QStringLiteral("创建日期"));
    ComboBox1->addItem(QStringLiteral("修改日期"));

    try {
        for (const QString& item : SummaryStatement::readItems(m_host.database().connectionName(), m_host.database().dialect(), m_table))
            addItem(item);
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }

    const TimeRangeSettings range =
        TimeRangeSettings::read(IniFile(m_host.database().appFile(QStringLiteral("\\ParaQry.ini"))),
                                TimeRangeSettings::summarySection(), DayStart, DayEnd);
    // A saved index outside the combo's current entries becomes -1. RadClick then asks for a time
    // range type.
    ComboBox1->setCurrentIndex(range.comboIndex >= 0 && range.comboIndex < ComboBox1->count() ? range.comboIndex : -1);
    DP1->setDate(range.startDate);
    TP1->setTime(range.startTime);
    DP2->setDate(range.endDate);
    TP2->setTime(range.endTime);
    // A new day chosen starts at its first second or ends at its last, so that
    // the range holds whole days unless the times are set after the dates.
    connect(DP1, &QDateEdit::dateChanged, this, [this] { TP1->setTime(DayStart); });
    connect(DP2, &QDateEdit::dateChanged, this, [this] { TP2->setTime(DayEnd); });

    StyleGrid(DBGrid1);
}

void TTotalFrm::addItem(const QString& text)
{
    const int i = ItemCount;
    auto* rb = new QRadioButton(GroupBox1);
    rb->setObjectName(QStringLiteral("Rad%1").arg(i));
    QString shown = text;
    // A single '&' would turn into a keyboard mnemonic, so it is doubled for display. ItemTexts
    // keeps the text as read.
    rb->setText(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    rb->setFocusPolicy(Qt::ClickFocus);   // no tab stop
    rb->setGeometry(itemGeometry(i));
    rb->installEventFilter(this);
    rb->show();
    // A click runs the item, also the one already chosen (after a change of the range).
    connect(rb, &QRadioButton::clicked, this, &TTotalFrm::RadClick);
    ItemTexts.append(text);
    Items.append(rb);
    // ItemCount always equals the number of item buttons.
    ItemCount = int(Items.size());
    placeNote();
}

void TTotalFrm::placeNote()
{
    const QSize note = GroupBox2->sizeHint();
    const int width = GroupBox1->width() - 16;
    // The note sits 8 px inside the box's bottom and sides. raise keeps it above any item button
    // it covers.
    GroupBox2->setGeometry(8, GroupBox1->height() - note.height() - 8, width, note.height());
    GroupBox2->raise();
}

bool TTotalFrm::checkNames(const QStringList& groups, const QString& timeColumn)
{
    // Messages name the table by the editor's caption when there is one.
    const QString tableName = m_caption.isEmpty() ? m_table : m_caption;
    // The table name is checked first, because tableColumns writes it into a statement unquoted.
    if (!TextUtil::isPlainIdentifier(m_table, true)) {
        ui().message(this, QStringLiteral("表格名称“%1”不能用于汇总").arg(m_table), QStringLiteral("提示"));
        return false;
    }
    QStringList columns;
    try {
        columns = SummaryStatement::tableColumns(m_host.database().connectionName(), m_table);
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return false;
    }
    if (SummaryStatement::firstUnknownColumn({timeColumn}, columns) >= 0) {
        ui().message(this, QStringLiteral("“%1”不是表格“%2”的字段，请选择一个时间范围类型").arg(timeColumn, tableName),
                     QStringLiteral("提示"));
        return false;
    }
    const int bad = SummaryStatement::firstUnknownColumn(groups, columns);
    if (bad >= 0) {
        // An empty name, for example from "a,,b", gets its own message. Any other bad name is
        // quoted in the message.
        const QString text = groups.at(bad).isEmpty()
            ? QStringLiteral("汇总项目“%1”中有空的字段名称，请修改汇总项目的设置").arg(groups.join(QLatin1Char(',')))
            : QStringLiteral("汇总项目“%1”中的“%2”不是表格“%3”的字段，请修改汇总项目的设置")
                  .arg(groups.join(QLatin1Char(',')), groups.at(bad), tableName);
        ui().message(this, text, QStringLiteral("提示"));
        return false;
    }
    return true;
}

void TTotalFrm::RadClick()
{
    int chosen = -1;
    // The item buttons share one parent, so at most one is checked.
    for (int i = 0; i < Items.size(); ++i)
        if (Items.at(i)->isChecked())
            chosen = i;
    if (chosen < 0)
        return;
    // Without a time column there is no condition to build, so the previous result is cleared as
    // well.
    if (ComboBox1->currentText().trimmed().isEmpty()) {
        clearResult();
        ui().message(this, QStringLiteral("请选择一个时间范围类型"), QStringLiteral("提示"));
        return;
    }
    SummaryStatement::Input in;
    in.table = m_table;
    in.grouping = ItemTexts.at(chosen);
    in.timeColumn = ComboBox1->currentText().trimmed();
    in.fromDate = DP1->date();
    in.fromTime = TP1->time();
    in.toDate = DP2->date();
    in.toTime = TP2->time();
    in.fieldNames = m_fieldNames;
    in.fieldTypes = m_fieldTypes;
    if (!checkNames(SummaryStatement::groupingColumns(in.grouping), in.timeColumn)) {
        // A refused item leaves no rows of the item before it.
        clearResult();
        return;
    }

    m_columns = SummaryStatement::resultColumns(in);
    // Recorded for the chart, which needs to know how many leading columns are group names.
    m_groupCount = int(SummaryStatement::groupingColumns(in.grouping).size());
    m_statement = Query::joinLines(SummaryStatement::lines(m_host.database().dialect(), in));
    // The sums run over the whole table: the wait cursor meanwhile.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ADOQuery1->setQuery(m_statement);
        // The cursor is restored on both paths, since setQuery may throw DbError.
        QApplication::restoreOverrideCursor();
    } catch (const DbError& e) {
        QApplication::restoreOverrideCursor();
        clearResult();
        ui().error(this, e.message());
        return;
    }
    // The centring proxy is created once, with the first result. Later queries refill the same
    // ADOQuery1 beneath it.
    if (!DBGrid1->model()) {
        auto* centred = new CentredCells(this);
        centred->setSourceModel(ADOQuery1);
        setGridModel(DBGrid1, centred);
    }
    applyColumnLayout();
}

void TTotalFrm::clearResult()
{
    // An empty statement makes the chart and export buttons ask for an item first.
    m_statement.clear();
    m_columns.clear();
    m_groupCount = 0;
    ADOQuery1->clear();
}

void TTotalFrm::applyColumnLayout()
{
    IniFile ini(m_host.database().appFile(QStringLiteral("\\ParaQry.ini")));
    const QStringList names = ADOQuery1->columnNames();
    // Widths are found by column name, defaulting to 100 px, so a column keeps its width across
    // items.
    for (int i = 0; i < names.size(); ++i)
        DBGrid1->setColumnWidth(i, ini.readInteger(kLayoutSection, names.at(i), 100));
}

void TTotalFrm::N1Click()
{
    IniFile ini(m_host.database().appFile(QStringLiteral("\\ParaQry.ini")));
    const QStringList names = ADOQuery1->columnNames();
    // Stores the current width of each column under its name. Any error from writing the file is
    // shown, and the success message only follows a write that worked.
    for (int i = 0; i < names.size(); ++i)
        ini.writeInteger(kLayoutSection, names.at(i), DBGrid1->columnWidth(i));
    QString error;
    if (!ini.flush(&error)) {
        ui().error(this, error);
        return;
    }
    ui().message(this, QStringLiteral("恭喜您,您的表格格式设置成功"), QStringLiteral("提示"));
}

void TTotalFrm::BitBtn1Click()
{
    if (m_statement.isEmpty()) {
        ui().message(this, kChooseItem, QStringLiteral("提示"));
        return;
    }
    // All rows are fetched first, so rowCount below covers the whole result and its total row.
    while (ADOQuery1->canFetchMore({}))
        ADOQuery1->fetchMore({});
    // The grouping columns lead the result; the total row is the last one, its groups all empty.
    const int groupCount = std::min(m_groupCount, ADOQuery1->columnCount());
    int rows = ADOQuery1->rowCount();
    if (rows > 0) {
        bool allNull = true;
        for (int c = 0; c < groupCount; ++c)
            allNull = allNull && ADOQuery1->value(rows - 1, c).isNull();
        // The last row is dropped only when all its grouping columns are NULL. A group whose own
        // value is NULL elsewhere stays, labelled （空）.
        if (allNull)
            --rows;
    }
    QStringList labels;
    for (int r = 0; r < rows; ++r) {
        QStringList parts;
        for (int c = 0; c < groupCount; ++c) {
            const QVariant v = ADOQuery1->value(r, c);
            parts << (v.isNull() ? QStringLiteral("（空）")
                                 : tabulon::spreadsheet::shownText(kindOf(m_columns.at(c).second), v));
        }
        // The values of a row's grouping columns are joined with '/', so the grouping 发货方,品名 gives
        // labels like "A/B".
        labels << parts.join(QLatin1Char('/'));
    }
    QList<std::pair<QString, QList<double>>> series;
    // Every column after the groups becomes a series: the summed fields and then 个数, which is last
    // and so shown first.
    for (int c = groupCount; c < m_columns.size() && c < ADOQuery1->columnCount(); ++c) {
        QList<double> values;
        for (int r = 0; r < rows; ++r)
            values << ADOQuery1->value(r, c).toDouble();
        series.append({m_columns.at(c).first, values});
    }
    SummaryChartDialog dlg(labels, series, this);
    ui().showModal(&dlg);
}

void TTotalFrm::BitBtn2Click()
{
    if (m_statement.isEmpty()) {
        ui().message(this, kChooseItem, QStringLiteral("提示"));
        return;
    }
    GridExport::Request r;
    r.database = &m_host.database();
    r.grid = DBGrid1;
    r.statement = m_statement;
    for (const auto& c : m_columns)
        r.fieldTypes.insert(c.first, c.second);
    // 0 is passed when the row count is not yet known.
    r.expectedRows = ADOQuery1->isCountKnown() ? ADOQuery1->rowCount() : 0;
    r.defaultName = m_caption + QStringLiteral("汇总");
    r.logWord = QStringLiteral("汇总导出");
    r.logText = m_caption + QStringLiteral("表格");
    r.operatorName = m_host.session().OperatorName;
    GridExport::run(this, r);
}

void TTotalFrm::BitBtn3Click()
{
    close();
}

void TTotalFrm::FormClose()
{
    TimeRangeSettings range;
    // Only the combo's index is stored, not the column name, so its meaning depends on the entries
    // FormShow lists next time. Value is left out of the written keys.
    range.comboIndex = ComboBox1->currentIndex();
    range.startDate = DP1->date();
    range.startTime = TP1->time();
    range.endDate = DP2->date();
    range.endTime = TP2->time();
    IniFile ini(m_host.database().appFile(QStringLiteral("\\ParaQry.ini")));
    range.write(ini, TimeRangeSettings::summarySection(), false);
    // A failed write is not reported when closing.
    ini.flush();
}

void TTotalFrm::done(int r)
{
    // m_closed makes sure the range is written once, whether the window closes here first or is
    // destroyed first.
    if (m_shown && !m_closed) {
        m_closed = true;
        FormClose();
    }
    QDialog::done(r);
}

void TTotalFrm::keyPressEvent(QKeyEvent* e)
{
    // Enter moves the focus like Tab instead of reaching the dialog's default handling.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TTotalFrm::eventFilter(QObject* watched, QEvent* e)
{
    // The note follows the box's height when the window is resized.
    if (watched == GroupBox1 && e->type() == QEvent::Resize)
        placeNote();
    // The window sees keys first: Enter moves on like Tab, wherever the focus is.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            focusNextChild();
            // The key press is consumed, so the watched widget never acts on Enter itself.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
