/*
 * Builds and runs the record editor window: a filter bar, a grid over an EditorDataSet and a
 * tabbed edit area. The constructor only lays out widgets and timers. The data is read after the
 * first show, when Timer1 runs LoadEditor to read the visible fields and open the newest rows,
 * then fills the field combo and the edit boxes. The dataset's signals feed back into the window:
 * row moves reach the grid, failures show an error box, and counts are flashed in the status box
 * Edit2. Timer2 returns Edit2 to its waiting text after three seconds.
 */
#include "TTabulonFrm.h"

#include "EditorDataSet.h"
#include "EditorStatement.h"
#include "FilterStatement.h"
#include "GridCellDelegate.h"
#include "app/TDM.h"
#include "app/host/AppHost.h"
#include "app/look/CommonLook.h"
#include "db/DbError.h"
#include "platform/TextUtil.h"
#include "platform/WinColor.h"
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kWaiting = QStringLiteral("等待操作...");

// The wait cursor while a statement runs.
struct BusyCursor {
    // The cursor is set and restored in pairs, so it is put back even when the open throws.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

void setTextColor(QLineEdit* edit, const QColor& color)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, color);
    edit->setPalette(p);
}

void checkTableName(const QString& table)
{
    // Table names are joined into SQL as text, so a name that is not a plain identifier stops the
    // load with a DbError.
    if (!TextUtil::isPlainIdentifier(table, true))
        throw DbError(QStringLiteral("表格名称“%1”不能用于查询").arg(table));
}

} // namespace

TTabulonFrm::TTabulonFrm(AppHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("TabulonFrm"));
    setAttribute(Qt::WA_StyledBackground, true);
    ADOQuery1 = new EditorDataSet(host.database().connectionName(), host.database().dialect(), this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    // The handler's result tells the dataset whether to go on; fetchProgress returns false once
    // its progress box is cancelled.
    ADOQuery1->setProgressHandler([this](int done, int total) { return fetchProgress(done, total); });
    // The lambda reads the session at each call, so the dataset always gets the current operator
    // name.
    ADOQuery1->setOperatorName([this] { return m_host.session().OperatorName; });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    createFilterBar();
    createGrid();
    createEditArea();
    column->addWidget(RzPanel1);
    // Stretch factor 1 gives the grid all the height the fixed-height bar and edit area leave.
    column->addWidget(DBGrid1, 1);
    column->addWidget(RzTabControl1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    // The build waits only for the window's first paint.
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &TTabulonFrm::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setSingleShot(true);
    Timer2->setInterval(3000);
    connect(Timer2, &QTimer::timeout, this, &TTabulonFrm::Timer2Timer);
    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    // Delays the filter run for typed value text until typing pauses.
    m_filterTimer->setInterval(FilterDelayMs);
    connect(m_filterTimer, &QTimer::timeout, this, &TTabulonFrm::RzComboBox1Change);

    connect(ADOQuery1, &EditorDataSet::currentRowChanged, this, &TTabulonFrm::dataSetRowChanged);
    connect(ADOQuery1, &EditorDataSet::reopened, this, &TTabulonFrm::dataSetReopened);
    connect(ADOQuery1, &EditorDataSet::postFailed, this, [this](const QString& message) { ui().error(this, message); });
    // A grid read that failed while scrolling: told once; the grid reads no further.
    connect(ADOQuery1, &EditorDataSet::readFailed, this, [this](const QString& message) { ui().error(this, message); });
    connect(ADOQuery1, &EditorDataSet::reopened, this, [this] { m_countFlashPending = false; });
    // The count is flashed only while m_countFlashPending is set, and only once; each reopen
    // clears the flag.
    connect(ADOQuery1, &EditorDataSet::countKnown, this, [this](int rows) {
        if (!m_countFlashPending)
            return;
        m_countFlashPending = false;
        statusFlash(QStringLiteral("有") + QString::number(rows) + QStringLiteral("条符合"));
    });

    // Key preview: the window sees key presses before its controls.
    qApp->installEventFilter(this);
}

TTabulonFrm::~TTabulonFrm()
{
    // The application-wide filter is removed first, so no event reaches a window being destroyed.
    // fetchProgress(-1, -1) deletes any progress box and restores a wait cursor still held.
    qApp->removeEventFilter(this);
    fetchProgress(-1, -1);
}

void TTabulonFrm::createFilterBar()
{
    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setFixedHeight(53);
    RzPanel1->setAttribute(Qt::WA_StyledBackground, true);
    // RzBackground1: white to the bar's blue.
    RzPanel1->setStyleSheet(
        QStringLiteral("QWidget#RzPanel1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ffffff, stop:1 %1); }")
            .arg(WinColor::toQColor(14850648).name()));
    auto* row = new QHBoxLayout(RzPanel1);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(6);

    auto label = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, RzPanel1);
        l->setObjectName(name);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    RzComboBox1 = new QComboBox(RzPanel1);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    RzComboBox1->setEditable(false);
    RzComboBox1->setMinimumWidth(130);
    RzComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    RzComboBox1->setMinimumContentsLength(8);
    RzComboBox2 = new QComboBox(RzPanel1);
    RzComboBox2->setObjectName(QStringLiteral("RzComboBox2"));
    RzComboBox2->setEditable(false);
    RzComboBox2->addItems(FilterStatement::operators());
    // No operator is selected at first, and with an empty operator build returns the unfiltered
    // select.
    RzComboBox2->setCurrentIndex(-1);
    RzComboBox2->setMinimumWidth(80);
    Edit1 = new QLineEdit(RzPanel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(QStringLiteral("双击这个编辑框选择词汇"));
    Edit1->setFixedWidth(160);
    Edit2 = new QLineEdit(kWaiting, RzPanel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setFocusPolicy(Qt::NoFocus);
    Edit2->setFrame(false);
    Edit2->setMinimumWidth(40);
    QFont statusFont(QStringLiteral("新宋体"));
    statusFont.setPixelSize(21);
    statusFont.setBold(true);
    Edit2->setFont(statusFont);
    Edit2->setStyleSheet(QStringLiteral("QLineEdit#Edit2 { background: transparent; }"));
    setTextColor(Edit2, Qt::black);
    RzBmpButton1 = new QToolButton(RzPanel1);
    RzBmpButton1->setObjectName(QStringLiteral("RzBmpButton1"));
    RzBmpButton1->setText(QStringLiteral("关闭"));
    RzBmpButton1->setToolTip(QStringLiteral("关闭"));
    RzBmpButton1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    RzBmpButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    RzBmpButton1->setAutoRaise(true);
    RzBmpButton1->setFocusPolicy(Qt::NoFocus);
    connect(RzBmpButton1, &QToolButton::clicked, this, &TTabulonFrm::RzBmpButton1Click);

    row->addWidget(label(QStringLiteral("Label1"), QStringLiteral("查询项目")));
    row->addWidget(RzComboBox1);
    row->addSpacing(8);
    row->addWidget(label(QStringLiteral("Label2"), QStringLiteral("关系")));
    row->addWidget(RzComboBox2);
    row->addSpacing(8);
    row->addWidget(label(QStringLiteral("Label3"), QStringLiteral("值")));
    row->addWidget(Edit1);
    row->addSpacing(12);
    row->addWidget(Edit2, 1);
    row->addWidget(RzBmpButton1);

    // Any change in either combo runs the filter at once.
    connect(RzComboBox1, &QComboBox::currentIndexChanged, this, &TTabulonFrm::RzComboBox1Change);
    connect(RzComboBox2, &QComboBox::currentIndexChanged, this, &TTabulonFrm::RzComboBox1Change);
    // Typed text waits for a pause; text set by the program is applied at once.
    connect(Edit1, &QLineEdit::textEdited, this, [this] { m_valueTyped = true; });
    connect(Edit1, &QLineEdit::textChanged, this, &TTabulonFrm::filterValueChanged);
}

void TTabulonFrm::createGrid()
{
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAutoFillBackground(true);
    QPalette p = DBGrid1->palette();
    p.setColor(QPalette::Base, WinColor::toQColor(16579836));
    DBGrid1->setPalette(p);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Cells stay read-only until SetupEditor checks the save right.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setItemDelegate(new GridCellDelegate(DBGrid1));
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->horizontalHeader()->setDefaultSectionSize(100);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(DBGrid1);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("设置表格宽度"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N1, &QAction::triggered, this, &TTabulonFrm::N1Click);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos)); });
    connect(DBGrid1, &QTableView::clicked, this, &TTabulonFrm::DBGrid1CellClick);
    setGridModel(DBGrid1, ADOQuery1->gridModel());
    // Hooked after the model is set, so the connection is to that model's selection model.
    hookGridSelection();
}

void TTabulonFrm::createEditArea()
{
    RzTabControl1 = new QTabWidget(this);
    RzTabControl1->setObjectName(QStringLiteral("RzTabControl1"));
    RzTabControl1->setFixedHeight(DesignedEditAreaHeight);
    auto* page = new QWidget(RzTabControl1);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("EditScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    QPalette p = Panel1->palette();
    p.setColor(QPalette::Window, WinColor::toQColor(16579836));
    Panel1->setPalette(p);
    scroll->setWidget(Panel1);
    v->addWidget(scroll);
    RzTabControl1->addTab(page, QStringLiteral("数据编辑区"));
}

void TTabulonFrm::setCaption(const QString& caption)
{
    m_caption = caption;
    setWindowTitle(caption);
}

QLineEdit* TTabulonFrm::editForField(const QString& fieldName) const
{
    QLineEdit* found = nullptr;
    // Compares labels case-insensitively. When several edit boxes match, the last one wins; when
    // none match, the result is nullptr.
    for (QLineEdit* e : FieldEdits)
        if (e && labelOf(e).compare(fieldName, Qt::CaseInsensitive) == 0)
            found = e;
    return found;
}

QString TTabulonFrm::labelOf(const QLineEdit* edit)
{
    return edit ? edit->property("labelText").toString() : QString();
}

int TTabulonFrm::editIndex(const QLineEdit* edit)
{
    // Field edit boxes are named "EIT" plus their index, e.g. "EIT3" gives 3; "EIT" alone or
    // "EITx" gives -1.
    if (!edit || !edit->objectName().startsWith(QStringLiteral("EIT")))
        return -1;
    bool ok = false;
    const int k = edit->objectName().mid(3).toInt(&ok);
    return ok ? k : -1;
}

void TTabulonFrm::statusFlash(const QString& text)
{
    setTextColor(Edit2, QColor(255, 0, 0));
    Edit2->setText(text);
    Edit2->setCursorPosition(0);
    // Restarting the single-shot timer gives each new flash its own full three seconds.
    Timer2->start();
}

void TTabulonFrm::Timer2Timer()
{
    Timer2->stop();
    setTextColor(Edit2, Qt::black);
    Edit2->setText(kWaiting);
}

TTabulonFrm* TTabulonFrm::openIn(AppHost& host, const QString& caption)
{
    QMdiArea* area = host.editorArea();
    if (!area)
        return nullptr;
    auto* editor = new TTabulonFrm(host);
    QMdiSubWindow* sub = area->addSubWindow(editor);
    // Closing the sub-window deletes it, and the editor with it.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(QStringLiteral("EditorWindow"));
    // Set up before the first show, so the caption, font and edit rights are in place when
    // showEvent starts the build.
    editor->SetupEditor(caption);
    sub->showMaximized();
    editor->setFocus();
    return editor;
}

bool TTabulonFrm::gridEditable() const
{
    // Grid cells are edited by the save right.
    return m_host.commandShown(QStringLiteral("SaveBtn1"));
}

void TTabulonFrm::SetupEditor(const QString& caption)
{
    m_host.session().LastQueryCondition.clear();
    setCaption(caption);
    setFont(m_host.look().windowFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, m_host.look().windowColor);
    setPalette(p);
    setAutoFillBackground(true);
    DBGrid1->setFocusPolicy(Qt::ClickFocus);
    RzTabControl1->setFocusPolicy(Qt::NoFocus);
    StyleGrid(DBGrid1);
    hookGridSelection();
    const bool editable = gridEditable();
    ADOQuery1->setEditable(editable);
    // With the save right, a cell opens on double-click, the platform edit key or any typed key.
    DBGrid1->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                            | QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
}

void TTabulonFrm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first show starts the build, and not at all if buildNow has already run it.
    if (!m_shown) {
        m_shown = true;
        if (!m_built)
            Timer1->start();
    }
}

void TTabulonFrm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitEditArea();
}

void TTabulonFrm::buildNow()
{
    // Builds at once instead of after the first paint; m_built makes any later timer run do
    // nothing.
    Timer1Timer();
}

void TTabulonFrm::LoadEditor()
{
    const EditorSession& session = m_host.session();
    const QString table = session.CurrentTable;
    checkTableName(table);
    checkTableName(session.CurrentDefTable);
    // 编号 is always column 0, ahead of the visible fields, which is why Timer1Timer maps column i
    // to FieldNames[i - 1].
    ColumnList = QStringLiteral("编号");
    FieldTypes.clear();
    ChineseInput.clear();
    FieldNames.clear();
    FieldRequired.clear();
    FieldWidths.clear();

    QMap<QString, FieldType> types;
    const TDM& db = m_host.database();
    for (const EditorStatement::VisibleField& f :
         EditorStatement::readVisibleFields(db.connectionName(), session.CurrentDefTable)) {
        FieldTypes << f.type;
        ChineseInput << f.chineseInput;
        FieldNames << f.name;
        FieldRequired << !f.allowNull;
        // A width that is not a number reads as 0, and a negative one is raised to 0.
        FieldWidths << qMax(0, f.width.toInt());
        ColumnList += QStringLiteral(",") + f.name;
        types.insert(f.name, FieldTypes::match(f.type));
    }

    ADOQuery1->setUpdateTable(table);
    ADOQuery1->setFieldTypes(types);
    const QString statement = EditorStatement::newestRows(db.dialect(), ColumnList, table, session.RecentRowCount);
    {
        // The wait cursor lasts only for the open, not for the flash that follows.
        BusyCursor busy;
        ADOQuery1->open(statement);
    }
    statusFlash(QStringLiteral("预显示最近") + QString::number(ADOQuery1->recordCount()) + QStringLiteral("条"));
}

void TTabulonFrm::Timer1Timer()
{
    Timer1->stop();
    if (m_built)
        return;
    // Set before the load, so a failed load is not tried again; the window stays empty after the
    // error box.
    m_built = true;
    try {
        LoadEditor();
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    // Compared in upper case, so the log table is matched in any case; it gets no edit boxes.
    const bool logTable = m_host.session().CurrentTable.toUpper() == QStringLiteral("Bd_系统日志").toUpper();
    {
        // Blocks currentIndexChanged while filling, which would otherwise run the filter for each
        // added item.
        const QSignalBlocker block(RzComboBox1);
        RzComboBox1->addItem(QStringLiteral("全部显示"));
        const QStringList columns = ADOQuery1->fieldNames();
        for (int i = 0; i < columns.size(); ++i) {
            // The field's name as defined (the engine may report Latin names in another case).
            const QString title = i >= 1 && i - 1 < FieldNames.size() ? FieldNames.at(i - 1) : columns.at(i);
            RzComboBox1->addItem(title);
            if (i >= 1 && !logTable)
                GreateEdit(i - 1, title);
        }
        RzComboBox1->setCurrentIndex(-1);
    }
    maskPasswordColumns();
    // Starts on the first field of the first row, not on 编号.
    if (DBGrid1->model() && DBGrid1->model()->columnCount() > 1 && DBGrid1->model()->rowCount() > 0)
        DBGrid1->setCurrentIndex(DBGrid1->model()->index(0, 1));
    refreshLayout(true, true);
}

void TTabulonFrm::frxReport1AfterPrint()
{
    try {
        m_host.database().WriteLog(m_host.session().OperatorName, QStringLiteral("打印查询"),
                                   m_caption + QStringLiteral("表格"));
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}

void TTabulonFrm::RzBmpButton1Click()
{
    closeEditor();
}

void TTabulonFrm::closeEditor()
{
    // Inside an MDI sub-window, closing the sub-window, which is deleted on close, takes the
    // editor with it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

bool TTabulonFrm::fetchProgress(int done, int total)
{
    // A long read shows the wait cursor at once and, after a moment, a progress
    // box that blocks the main window and can cancel the read.
    if (done < 0) {
        // A negative `done` ends the read: the box is deleted and the cursor is restored once.
        if (m_progress)
            delete m_progress;
        if (m_fetchBusy) {
            QApplication::restoreOverrideCursor();
            m_fetchBusy = false;
        }
        return true;
    }
    if (!m_fetchBusy) {
        m_fetchBusy = true;
        m_fetchClock.start();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The box appears only after 300 ms since the read's first call. Example: a read that ends
    // after 200 ms shows only the wait cursor.
    if (!m_progress && m_fetchClock.elapsed() >= 300) {
        m_progress = new QProgressDialog(QStringLiteral("正在读取数据..."), QStringLiteral("取消"), 0, total, this);
        m_progress->setObjectName(QStringLiteral("FetchProgress"));
        m_progress->setWindowTitle(m_caption);
        // Window-modal, so the main window is blocked while the box is up.
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        // With auto reset and close off, reaching the maximum neither hides nor resets the box;
        // only a call with done < 0 removes it.
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        m_progress->show();
    }
    if (!m_progress)
        return true;
    if (m_progress->maximum() != total)
        m_progress->setMaximum(total);
    // Clamped, so a count past the total still shows the box as full.
    m_progress->setValue(qMin(done, total));
    // False after a cancel tells the dataset to stop reading.
    return !m_progress->wasCanceled();
}
