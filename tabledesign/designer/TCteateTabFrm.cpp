/*
 * Runs the table designer dialog: the user picks or types a table name, loads its definition rows
 * into a DefinitionModel shown in DBGrid1, edits them and saves, which rebuilds the data table
 * from them. Most slots that load other rows, add a row or leave the dialog first write the
 * pending row through postPending and stop when it is refused. The current-row watch does the same
 * when the cursor leaves a changed row, and uses m_returning to move back without posting again.
 * The list of names and the grid's look are set up once, on first show, after the window is built.
 */
#include "TCteateTabFrm.h"

#include "DefinitionDelegate.h"
#include "DefinitionModel.h"
#include "app/TDM.h"
#include "db/DbError.h"
#include "app/host/AppHost.h"
#include "app/look/CommonLook.h"
#include "platform/ui/UiServices.h"
#include "tabledesign/SchemaOperations.h"

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");

// A bold step heading with a gradient background; each numbered step of the window starts with
// one.
QLabel* banner(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setMinimumHeight(26);
    l->setContentsMargins(8, 0, 8, 0);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("QLabel { color: #003C78; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                    " stop:0 #AFCEF1, stop:1 #FFFFFF); border: 1px solid #8EA9C9; }"));
    return l;
}

// A flat, text-only toolbar button; the & in a caption makes the next letter its Alt shortcut.
QToolButton* toolButton(const QString& objectName, const QString& caption, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setMinimumWidth(64);
    return b;
}

} // namespace

// Only widgets are built here; the table list, the grid look and the row watch that follows it
// come from FormShow on first show.
TCteateTabFrm::TCteateTabFrm(AppHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("CteateTabFrm"));
    buildWindow();
    resize(939, 684);
}

TCteateTabFrm::~TCteateTabFrm() = default;

void TCteateTabFrm::buildWindow()
{
    // Top to bottom: notes, name row, toolbar, then the grid, which takes all spare height
    // (stretch 1).
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(4);

    v->addWidget(banner(QStringLiteral("特别注意："), this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringList{
        QStringLiteral("1、Int为整数类型；Float为浮点数；VarChar为字符类型;DateTime为日期类型;Image为图片类型。"),
        QStringLiteral("2、Int宽度为4；Float宽度为4；VarChar宽度为自定义；DateTime宽度为8；Image宽度至少16;"),
        QStringLiteral(" Boolean宽度为1。"),
        QStringLiteral("3、数据项目设置后，原来表格数据会丢失。"),
        QStringLiteral("4、编号要求为从1开始的顺序的自然数。"),
        QStringLiteral("5、编号越小的项目显示在窗体上的位置也越在前面。")}.join(QLatin1Char('\n')));
    Memo1->setFixedHeight(130);
    v->addWidget(Memo1);

    v->addWidget(banner(QStringLiteral("第一步             构建数据表格"), this));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("选择或者输入一个表格名称：                "), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(30);
    ComboBox1->setMinimumWidth(220);
    nameRow->addWidget(ComboBox1, 1);
    RzBitBtn1 = new QPushButton(QStringLiteral("创建表格"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setToolTip(QStringLiteral("创建一个表格"));
    RzBitBtn2 = new QPushButton(QStringLiteral("删除表格"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setToolTip(QStringLiteral("删除这个表格"));
    RzBitBtn3 = new QPushButton(QStringLiteral("复制表格为..."), this);
    RzBitBtn3->setObjectName(QStringLiteral("RzBitBtn3"));
    for (QPushButton* b : {RzBitBtn1, RzBitBtn2, RzBitBtn3}) {
        // Push buttons in a QDialog are auto-default, so Return anywhere in the dialog would click
        // one of these, such as creating a table.
        b->setAutoDefault(false);
        nameRow->addWidget(b);
    }
    v->addLayout(nameRow);

    v->addWidget(banner(QStringLiteral("第二步       编辑数据字段项目"), this));
    v->addWidget(buildToolbar());

    // The model uses the host database's connection, so the grid edits the same database that the
    // rebuild and schema calls use.
    ADOQuery1 = new DefinitionModel(m_host.database().connectionName(), this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The delegate is owned by the grid; its returnPressed is routed to DBGrid1KeyPress, so Return
    // inside an open editor moves on just like Return on the grid.
    m_delegate = new DefinitionDelegate(DBGrid1);
    DBGrid1->setItemDelegate(m_delegate);
    // AnyKeyPressed lets typing start editing the current cell without a double click.
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                             | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    setGridModel(DBGrid1, ADOQuery1);
    // The filter sees Return and Enter before the view's own key handling.
    DBGrid1->installEventFilter(this);
    v->addWidget(DBGrid1, 1);
    applyColumnWidths();
    // Needs the selection model that setGridModel left on the grid, so it must come after it.
    watchCurrentRow();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("设置该列为主键列"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("设置该列为唯一性索引"));
    N2->setObjectName(QStringLiteral("N2"));
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(at)); });

    connect(ComboBox1, &QComboBox::activated, this, &TCteateTabFrm::ComboBox1Select);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TCteateTabFrm::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TCteateTabFrm::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &TCteateTabFrm::RzBitBtn3Click);
    connect(Btn, &QToolButton::clicked, this, &TCteateTabFrm::BtnClick);
    connect(BtnView, &QToolButton::clicked, this, &TCteateTabFrm::BtnViewClick);
    connect(BtnOK, &QToolButton::clicked, this, &TCteateTabFrm::BtnOKClick);
    connect(BtnCancel, &QToolButton::clicked, this, &TCteateTabFrm::BtnCancelClick);
    connect(BtnDeleteRecord, &QToolButton::clicked, this, &TCteateTabFrm::BtnDeleteRecordClick);
    connect(BtnPrint, &QToolButton::clicked, this, &TCteateTabFrm::BtnPrintClick);
    connect(N1, &QAction::triggered, this, &TCteateTabFrm::N1Click);
    connect(N2, &QAction::triggered, this, &TCteateTabFrm::N2Click);
    connect(m_delegate, &DefinitionDelegate::returnPressed, this, [this] { DBGrid1KeyPress(Qt::Key_Return); });
    // Reached when the model itself could not write its pending row as an edit of another row
    // began; the reason is shown as an error.
    connect(ADOQuery1, &DefinitionModel::postFailed, this, [this](const QString& reason) { ui().error(this, reason); });
}

QWidget* TCteateTabFrm::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("RzToolbar1"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    // Captions and object names differ: BtnOK deletes, BtnCancel saves, BtnDeleteRecord cancels
    // and BtnPrint closes; the connections in buildWindow follow the objects.
    Btn = toolButton(QStringLiteral("Btn"), QStringLiteral("刷新(&P)"), QStringLiteral("刷新"), bar);
    BtnView = toolButton(QStringLiteral("BtnView"), QStringLiteral("添加(&A)"), QStringLiteral("添加"), bar);
    BtnOK = toolButton(QStringLiteral("BtnOK"), QStringLiteral("删除(&D)"), QStringLiteral("删除"), bar);
    BtnCancel = toolButton(QStringLiteral("BtnCancel"), QStringLiteral("保存(&S)"), QStringLiteral("保存"), bar);
    BtnDeleteRecord =
        toolButton(QStringLiteral("BtnDeleteRecord"), QStringLiteral("取消(&Q)"), QStringLiteral("取消"), bar);
    BtnPrint = toolButton(QStringLiteral("BtnPrint"), QStringLiteral("关闭(&C)"), QStringLiteral("关闭返回"), bar);
    for (QToolButton* b : {Btn, BtnView, BtnOK, BtnCancel, BtnDeleteRecord, BtnPrint})
        h->addWidget(b);

    // The navigator is a row of four arrow buttons that move the grid's current row.
    RzDBNavigator1 = new QWidget(bar);
    RzDBNavigator1->setObjectName(QStringLiteral("RzDBNavigator1"));
    auto* nav = new QHBoxLayout(RzDBNavigator1);
    nav->setContentsMargins(12, 0, 0, 0);
    nav->setSpacing(1);
    struct Move {
        const char* name;
        Qt::ArrowType arrow;
        const char16_t* hint;
        int target;   // -2 first, -1 prior, 1 next, 2 last
    };
    const Move moves[] = {{"nbFirst", Qt::UpArrow, u"第一条", -2},
                          {"nbPrior", Qt::LeftArrow, u"上一条", -1},
                          {"nbNext", Qt::RightArrow, u"下一条", 1},
                          {"nbLast", Qt::DownArrow, u"最后一条", 2}};
    for (const Move& m : moves) {
        auto* b = new QToolButton(RzDBNavigator1);
        b->setObjectName(QLatin1String(m.name));
        b->setArrowType(m.arrow);
        b->setToolTip(QString::fromUtf16(m.hint));
        b->setAutoRaise(true);
        const int target = m.target;
        // Works in grid rows. With 5 rows and the cursor on row 3, next gives qBound(0, 4, 4) = 4;
        // on row 4 it gives 5, bounded to 4. With no current cell, row() is -1 and qMax makes it
        // 0, so next goes to row 1. The column is kept, or 0 when there is none, and the move
        // itself fires the current-row watch.
        connect(b, &QToolButton::clicked, this, [this, target] {
            const int rows = DBGrid1->model()->rowCount();
            if (rows == 0)
                return;
            const int now = qMax(0, DBGrid1->currentIndex().row());
            const int row = target == -2 ? 0 : target == 2 ? rows - 1 : qBound(0, now + target, rows - 1);
            DBGrid1->setCurrentIndex(DBGrid1->model()->index(row, qMax(0, DBGrid1->currentIndex().column())));
        });
        nav->addWidget(b);
    }
    h->addWidget(RzDBNavigator1);
    h->addStretch(1);
    return bar;
}

void TCteateTabFrm::applyColumnWidths()
{
    // One width per grid column, No to Formula; the array holds exactly ColumnCount values.
    static const int widths[DefinitionModel::ColumnCount] = {69, 102, 92, 91, 81, 80, 87, 104, 169};
    for (int c = 0; c < DefinitionModel::ColumnCount; ++c)
        DBGrid1->horizontalHeader()->resizeSection(c, widths[c]);
}

// Leaving a changed row writes it; when the engine refuses, its text is shown
// and the row stays current.
void TCteateTabFrm::watchCurrentRow()
{
    // The old connection is dropped first, so that a second call does not post twice and the watch
    // follows the selection model the grid has now.
    disconnect(m_currentRowWatch);
    m_currentRowWatch = connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // m_returning is true while the cursor is moved back to a refused row; that move
                // must not post again. An invalid previous index means there was no current cell
                // yet.
                if (m_returning || !previous.isValid())
                    return;
                const int left = gridSourceRow(DBGrid1, previous.row());
                // Posting happens only when the row left is the pending one and the cursor lands
                // on a different model row.
                if (left < 0 || left != ADOQuery1->pendingRow() || gridSourceRow(DBGrid1, current.row()) == left)
                    return;
                QString reason;
                if (ADOQuery1->post(&reason))
                    return;
                ui().error(this, reason);
                const int column = previous.column();
                // The move back is deferred to a zero timer, so the current index is not changed
                // while the selection model is still emitting this change; it is skipped when the
                // row is no longer pending by then.
                QTimer::singleShot(0, this, [this, left, column] {
                    if (ADOQuery1->pendingRow() != left)
                        return;
                    m_returning = true;
                    setCurrentCell(left, column);
                    m_returning = false;
                });
            });
}

void TCteateTabFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // m_shown keeps FormShow to the first show; hiding and showing the dialog again does not
    // reload the list.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TCteateTabFrm::FormShow()
{
    RefreshTableList();
    StyleGrid(DBGrid1);
    watchCurrentRow();   // the common look puts its own rows between grid and model
    applyColumnWidths();
}

// mid(5) strips the five-character Bsys_ prefix. Example: Bsys_客户 gives 客户; Bsys_1abc is dropped
// for its leading digit; Bsys_ alone gives an empty name and is skipped.
QStringList TCteateTabFrm::listedNames(const QStringList& definitionTables)
{
    static const QStringList systemTables{QStringLiteral("企业信息设置"), QStringLiteral("系统日志"),
                                          QStringLiteral("用户注册")};
    QStringList out;
    for (const QString& table : definitionTables) {
        const QString name = table.mid(5);
        if (name.isEmpty())
            continue;
        const QChar first = name.at(0);
        if (first >= QLatin1Char('1') && first <= QLatin1Char('9'))
            continue;
        if (systemTables.contains(name))
            continue;
        out << name;
    }
    return out;
}

void TCteateTabFrm::RefreshTableList()
{
    // clear() empties the edit text and addItems into an empty editable combo makes the first item
    // current, so the typed text is put back before and after. On a DbError the list stays empty
    // and the text is kept.
    const QString text = ComboBox1->currentText();
    ComboBox1->clear();
    ComboBox1->setEditText(text);
    try {
        const TDM& db = m_host.database();
        ComboBox1->addItems(listedNames(SchemaOperations::definitionTables(db.connectionName(), db.dialect())));
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
    ComboBox1->setEditText(text);
}

QString TCteateTabFrm::name() const
{
    return ComboBox1->currentText().trimmed();
}

bool TCteateTabFrm::checkName(const QString& n)
{
    const QString problem = SchemaOperations::checkTableName(n);
    if (problem.isEmpty())
        return true;
    ui().message(this, problem, kCaption, UiServices::Buttons::Ok, UiServices::Icon::Warning);
    return false;
}

QString TCteateTabFrm::operatorName() const
{
    return m_host.session().OperatorName;
}

bool TCteateTabFrm::postPending()
{
    QString reason;
    if (ADOQuery1->post(&reason))
        return true;
    ui().error(this, reason);
    return false;
}

int TCteateTabFrm::currentRow() const
{
    const QModelIndex at = DBGrid1->currentIndex();
    return at.isValid() ? gridSourceRow(DBGrid1, at.row()) : -1;
}

void TCteateTabFrm::setCurrentCell(int row, int column)
{
    // A model index is mapped through the grid's model when that is a proxy, so the row numbers
    // given here are the model's.
    QModelIndex at = ADOQuery1->index(row, column);
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(DBGrid1->model()))
        at = proxy->mapFromSource(at);
    DBGrid1->setCurrentIndex(at);
    DBGrid1->scrollTo(at);
}

void TCteateTabFrm::ComboBox1Select()
{
    // Written first, because load or clear below replaces the rows and a pending change would be
    // lost.
    if (!postPending())
        return;
    const QString n = name();
    // Picking a name never reports a problem: without its definition table the grid is empty.
    try {
        // A name that fails the check is never looked up; a failed lookup, like a missing table,
        // leaves the grid cleared.
        if (SchemaOperations::checkTableName(n).isEmpty()
            && SchemaOperations::tableExists(m_host.database().connectionName(), m_host.database().dialect(), QStringLiteral("Bsys_") + n)) {
            ADOQuery1->load(n);
            return;
        }
    } catch (const DbError&) {
    }
    ADOQuery1->clear();
}

void TCteateTabFrm::BtnClick()
{
    const QString n = name();
    // An empty name stops quietly; a bad name shows its reason; a refused pending row stops before
    // anything is reloaded.
    if (n.isEmpty() || !checkName(n) || !postPending())
        return;
    try {
        ADOQuery1->load(n);
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}

void TCteateTabFrm::BtnViewClick()
{
    // The model keeps one pending row, so the current one is written before a new one is added.
    if (!ADOQuery1->isLoaded() || !postPending())
        return;
    const int row = ADOQuery1->appendRow();
    // The new row becomes current at its No column and the grid gets focus, so typing starts
    // editing it.
    setCurrentCell(row, DefinitionModel::No);
    DBGrid1->setFocus();
}

void TCteateTabFrm::BtnOKClick()
{
    // Counts the model's rows; with none there is nothing to confirm.
    if (ADOQuery1->rowCount() < 1)
        return;
    if (ui().message(this, QStringLiteral("您确定要删除吗？"), QStringLiteral("提示！"), UiServices::Buttons::OkCancel,
                     UiServices::Icon::Information)
        != UiServices::Answer::Ok)
        return;
    // The row is read after the confirmation box closes; with no current cell nothing is deleted.
    const int row = currentRow();
    if (row < 0)
        return;
    try {
        ADOQuery1->deleteRow(row);
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}

// Saving runs in order: write the pending row, check every row, check the name, plan the rebuild,
// ask when values would be lost, rebuild, reload. With an empty name the name check and the plan
// are skipped.
void TCteateTabFrm::BtnCancelClick()
{
    // A definition the table cannot take stays in the grid, marked, and nothing is rebuilt.
    QString reason;
    if (!ADOQuery1->post(&reason)) {
        ui().message(this, QStringLiteral("数据不合法，没有输入成功,请重新输入!") + '\n' + reason, QStringLiteral("提示!"));
        return;
    }
    const int invalid = ADOQuery1->firstInvalidRow();
    if (invalid >= 0) {
        // The cursor goes to the Name column of the first bad row, so the user sees which row the
        // message is about.
        setCurrentCell(invalid, DefinitionModel::Name);
        ui().message(this, QStringLiteral("字段定义不正确，表格没有重建!") + '\n' + ADOQuery1->rowProblem(invalid),
                     QStringLiteral("提示!"), UiServices::Buttons::Ok, UiServices::Icon::Warning);
        return;
    }
    const QString n = name();
    if (!n.isEmpty() && !checkName(n))
        return;
    TDM& db = m_host.database();
    try {
        // The rows are kept; where values would be lost the user decides first.
        bool dropLostValues = false;
        if (!n.isEmpty()) {
            // A non-empty refusal in the plan ends the save before anything changes; a plan that
            // loses values asks, one question line per text line.
            const SchemaOperations::RebuildPlan plan = db.PlanRebuild(n);
            if (!plan.refusal.isEmpty()) {
                ui().message(this, plan.refusal, QStringLiteral("提示!"), UiServices::Buttons::Ok, UiServices::Icon::Warning);
                return;
            }
            if (plan.losesValues()) {
                if (ui().message(this, plan.question(n).join('\n'), QStringLiteral("提示！"), UiServices::Buttons::YesNo,
                                 UiServices::Icon::Warning)
                    != UiServices::Answer::Yes)
                    return;
                dropLostValues = true;
            }
        }
        db.RebuildDataTable(n, operatorName(), dropLostValues);
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    try {
        // When the rows cannot be read back the grid is emptied rather than left with rows from
        // before the rebuild; the success message is shown either way.
        ADOQuery1->reload();
    } catch (const DbError&) {
        ADOQuery1->clear();
    }
    ui().message(this, QStringLiteral("恭喜您，数据表格已经构建完毕！"), kCaption);
}

void TCteateTabFrm::BtnDeleteRecordClick()
{
    // Drops the pending change; an added row that was never written disappears.
    ADOQuery1->cancel();
}

void TCteateTabFrm::BtnPrintClick()
{
    // close() reaches reject() below, as do Escape and the title bar's close button.
    close();
}

void TCteateTabFrm::reject()
{
    // Nothing typed is lost on closing: a changed row is written first.
    if (!postPending())
        return;
    // Reached only when the pending row was written or none was pending; a refused row keeps the
    // dialog open.
    QDialog::reject();
}

void TCteateTabFrm::RzBitBtn1Click()
{
    const QString n = name();
    if (n.isEmpty() || !checkName(n) || !postPending())
        return;
    try {
        // Creating and then loading form one step: a failure in either shows the same message, and
        // the list is refreshed only on success.
        m_host.database().CreateDefinitionTable(n, operatorName());
        ADOQuery1->load(n);
    } catch (const DbError&) {
        ui().message(this, QStringLiteral("表格没有创建成功，请重新再试！"), QStringLiteral("提示!"));
        return;
    }
    ui().message(this, QStringLiteral("表格创建成功！"), QStringLiteral("提示!"));
    RefreshTableList();
}

void TCteateTabFrm::RzBitBtn2Click()
{
    const QString n = name();
    // Unlike create and copy, a pending row is not written first.
    if (n.isEmpty() || !checkName(n))
        return;
    if (ui().message(this, QStringLiteral("您确定要删除吗？"), QStringLiteral("提示！"), UiServices::Buttons::OkCancel,
                     UiServices::Icon::Information)
        != UiServices::Answer::Ok)
        return;
    try {
        SchemaOperations::dropTable(m_host.database().connectionName(), m_host.database().dialect(), n);
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    // The grid no longer has a table behind it.
    if (ADOQuery1->tableName().compare(n, Qt::CaseInsensitive) == 0)
        ADOQuery1->clear();
    // Removes only an item that matches the trimmed text exactly, then restores the typed text
    // that removeItem would change.
    const int at = ComboBox1->findText(ComboBox1->currentText().trimmed(), Qt::MatchExactly);
    if (at >= 0) {
        const QString text = ComboBox1->currentText();
        ComboBox1->removeItem(at);
        ComboBox1->setEditText(text);
    }
    ui().message(this, QStringLiteral("表格删除成功!"), kCaption);
    try {
        // The log is written after the success message; a failure here is shown on its own and the
        // drop stays done.
        m_host.database().WriteLog(operatorName(), QStringLiteral("删除表格"), QString());
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}

void TCteateTabFrm::RzBitBtn3Click()
{
    const QString source = name();
    if (source.isEmpty() || !checkName(source) || !postPending())
        return;
    const std::optional<QString> answer =
        ui().inputText(this, kCaption, QStringLiteral("请输入目标表格名称..."), QString());
    const QString target = answer ? answer->trimmed() : QString();
    if (target.isEmpty() || !checkName(target))
        return;
    // Copying a table onto itself would first drop the definitions it copies.
    if (target.compare(source, Qt::CaseInsensitive) == 0) {
        ui().message(this, QStringLiteral("目标表格名称不能与原表格名称相同！"), kCaption, UiServices::Buttons::Ok,
                     UiServices::Icon::Warning);
        return;
    }
    const TDM& db = m_host.database();
    try {
        // The target's definition table is dropped before the copy; when the drop fails nothing is
        // copied.
        SchemaOperations::dropDefinitionTable(db.connectionName(), db.dialect(), target);
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    try {
        // Copying, loading the copy and logging share one handler, so a failure in any of them
        // shows the not-created message.
        SchemaOperations::copyDefinitions(db.connectionName(), db.dialect(), source, target);
        ADOQuery1->load(target);
        m_host.database().WriteLog(operatorName(), QStringLiteral("建立一个表格"), target + QStringLiteral("表格"));
    } catch (const DbError&) {
        ui().message(this, QStringLiteral("表格没有创建成功，请重新再试！"), QStringLiteral("提示!"));
        return;
    }
    // The name box follows the copy, so that a save builds the copy's data table.
    ComboBox1->setEditText(target);
    ui().message(this, QStringLiteral("表格创建成功！"), QStringLiteral("提示!"));
    RefreshTableList();
}

void TCteateTabFrm::uniqueKey(bool constraint)
{
    // Uses the current model row's Name and the table name in the combo box, not the name of the
    // loaded table.
    const int row = currentRow();
    if (row < 0)
        return;
    const QString n = name();
    if (!checkName(n))
        return;
    const QString field = ADOQuery1->value(row, DefinitionModel::Name).toString().trimmed();
    // The field name is checked before any statement runs; a bad or empty name shows its reason.
    const QString problem = DefinitionModel::fieldNameProblem(field);
    if (!problem.isEmpty()) {
        ui().message(this, problem, kCaption, UiServices::Buttons::Ok, UiServices::Icon::Warning);
        return;
    }
    try {
        // constraint is true from N1 (unique constraint) and false from N2 (unique index).
        SchemaOperations::addUniqueKey(m_host.database().connectionName(), m_host.database().dialect(), n, field, constraint);
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    ui().message(this, constraint ? QStringLiteral("唯一性约束设置成功!") : QStringLiteral("唯一性索引设置成功!"), kCaption);
}

void TCteateTabFrm::N1Click()
{
    uniqueKey(true);
}

void TCteateTabFrm::N2Click()
{
    uniqueKey(false);
}

// Works in grid numbering. With 9 columns (0 to 8), Return on column 3 goes to column 4; on column
// 8 of row 2 of 5 it goes to row 3, column 0; on the last row a new row is added. With no current
// cell, the first column of row 0 becomes current, or a row is added when the grid is empty.
void TCteateTabFrm::DBGrid1KeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const QModelIndex at = DBGrid1->currentIndex();
    const int lastColumn = DBGrid1->model()->columnCount() - 1;
    if (at.isValid() && at.column() < lastColumn) {
        DBGrid1->setCurrentIndex(at.sibling(at.row(), at.column() + 1));
        return;
    }
    const int nextRow = at.isValid() ? at.row() + 1 : 0;
    if (nextRow >= DBGrid1->model()->rowCount()) {
        BtnViewClick();
        // The append can be refused (no table loaded, or the pending row was refused); the cursor
        // is set again only when a new row is really pending.
        if (ADOQuery1->pendingRow() >= 0 && ADOQuery1->isInserting())
            setCurrentCell(ADOQuery1->pendingRow(), DefinitionModel::No);
        return;
    }
    DBGrid1->setCurrentIndex(DBGrid1->model()->index(nextRow, 0));
}

bool TCteateTabFrm::eventFilter(QObject* watched, QEvent* e)
{
    // Return and Enter on the grid are consumed so the view does nothing else with them; every
    // other key and object goes on to QDialog.
    if (watched == DBGrid1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            DBGrid1KeyPress(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
