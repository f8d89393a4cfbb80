/*
 * Runs the fuel-loading console window. It builds the lane panels, one watch timer per lane and
 * the records grid. On opening it fills the choice lists, restores the saved choices and totals
 * from the option ini file, opens the meter ports and drains loadings kept locally. Readings and
 * port states flow from MeterLink into the panels. A watch timer's tick decides when a loading has
 * ended and records it through LoadingKeeper, and only then is the lane total raised. Closing asks
 * for confirmation, saves the lane states and stops the timers and ports; closed_ keeps later
 * focus events and repeated closes from running that again.
 */
#include "fuelmon/console/TAAFrm.h"

#include "app/TDM.h"
#include "db/DataSetModel.h"
#include "editor/pickers/TCiHuiFrm.h"
#include "fuelmon/console/LanePanel.h"
#include "fuelmon/console/LaneStore.h"
#include "fuelmon/console/LaneTotal.h"
#include "fuelmon/console/LetterCode.h"
#include "fuelmon/console/LookupStatement.h"
#include "fuelmon/console/PortMapping.h"
#include "fuelmon/console/RecordShading.h"
#include "fuelmon/journal/LoadingKeeper.h"
#include "fuelmon/link/ExtensionFlag.h"
#include "fuelmon/link/MeterLink.h"
#include "fuelmon/link/MeterReply.h"
#include "app/host/AppHost.h"
#include "app/look/CommonLook.h"
#include "platform/IniFile.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/UiServices.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace fuelmon;

namespace {

// Used to find the column whose values the grid's formatter shows with two decimals.
const QString WeightColumn = QStringLiteral("重量");

// The grid's columns and their widths in pixels; other columns of the table are not shown.
const std::pair<const char*, int> GridColumns[] = {
    {"编号", 98},  {"客户名称", 180}, {"品名", 145},   {"重量", 118}, {"模式", 119},
    {"管道号", 85}, {"进出货", 87},   {"操作员", 89}, {"时间", 171}, {"备注", 172},
};

} // namespace

// records_ is built in the initializer list. link_ and keeper_ must exist before BuildWindow,
// which connects their signals, and before FormCreate, which uses both.
TAAFrm::TAAFrm(AppHost& host, QWidget* parent)
    : QDialog(parent), m_host(host)
    , records_(host.database().connectionName())
{
    setObjectName(QStringLiteral("AAFrm"));
    setWindowTitle(QStringLiteral("付油监控"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    ScreenFit::maximize(this);

    // The resolver rereads the option ini file each time a port opens.
    link_ = new MeterLink(OptionIniPortResolver(OptionIniPath()), this);
    link_->setObjectName(QStringLiteral("MeterLink"));
    keeper_ = new LoadingKeeper(host.database().connectionName(), host.database().dialect(),
                                LaneJournal::PathFor(host.database().AppDir), this);
    BuildWindow();
    FormCreate();
}

TAAFrm::~TAAFrm() = default;

QString TAAFrm::OptionIniPath() const
{
    return m_host.database().appFile(QStringLiteral("\\Option.ini"));
}

void TAAFrm::BuildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* banner = new QLabel(QStringLiteral("液体灌装计量系统"), this);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setMinimumHeight(64);
    QFont bannerFont = banner->font();
    bannerFont.setBold(true);
    bannerFont.setPointSize(28);
    banner->setFont(bannerFont);
    banner->setStyleSheet(QStringLiteral(
        "QLabel#Banner { color: red; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
        "stop:0 #87CEEB, stop:0.5 #BFE6F7, stop:1 #87CEEB); }"));
    layout->addWidget(banner);

    // Hidden until ShowWaiting finds loadings waiting.
    WaitingTotal = new QLabel(this);
    WaitingTotal->setObjectName(QStringLiteral("WaitingTotal"));
    WaitingTotal->setStyleSheet(WaitingStyle());
    WaitingTotal->setWordWrap(true);
    WaitingTotal->hide();
    layout->addWidget(WaitingTotal);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    // The lanes scroll where the screen is too small for all four rows.
    auto* lanesScroll = new QScrollArea(PageControl1);
    lanesScroll->setObjectName(QStringLiteral("LanesScroll"));
    lanesScroll->setWidgetResizable(true);
    lanesScroll->setFrameShape(QFrame::NoFrame);
    auto* lanesPage = new QWidget(lanesScroll);
    lanesPage->setObjectName(QStringLiteral("TabSheet1"));
    lanesScroll->setWidget(lanesPage);
    auto* lanesGrid = new QGridLayout(lanesPage);
    lanesGrid->setSpacing(4);
    // Five panels to a row: lane n sits at row (n-1)/5, column (n-1)%5. For example, lane 7 is at
    // row 1, column 1.
    for (int n = 1; n <= LaneCount; ++n) {
        auto* panel = new LanePanel(n, lanesPage);
        lanes_[n - 1] = panel;
        lanesGrid->addWidget(panel, (n - 1) / 5, (n - 1) % 5);
        // Only the three looked-up boxes are watched for leaving; the direction box has a fixed
        // list and no lookup.
        for (int which = 1; which <= 3; ++which)
            panel->Choice(which)->installEventFilter(this);
        // Not auto-default, so the button never becomes the dialog's default button.
        panel->StartControl()->setAutoDefault(false);
        connect(panel, &LanePanel::StartRequested, this, &TAAFrm::StartLane);
    }
    PageControl1->addTab(lanesScroll, QStringLiteral("监控状态"));

    auto* recordsPage = new QWidget(PageControl1);
    recordsPage->setObjectName(QStringLiteral("TabSheet2"));
    auto* recordsLayout = new QVBoxLayout(recordsPage);
    DBGrid1 = new QTableView(recordsPage);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    recordsLayout->addWidget(DBGrid1);
    PageControl1->addTab(recordsPage, QStringLiteral("数据记录"));
    PageControl1->setCurrentIndex(0);

    for (int n = 1; n <= LaneCount; ++n) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("Timer%1").arg(n));
        timer->setInterval(WatchIntervalMs);
        // The lambda passes the timer itself, and Timer1Timer finds the lane from it.
        connect(timer, &QTimer::timeout, this, [this, timer] { Timer1Timer(timer); });
        watchTimers_[n - 1] = timer;
    }

    connect(link_, &MeterLink::LaneReadingChanged, this,
            [this](int lane, const QString& reading, const QString&) { E(lane)->setText(reading); });
    connect(link_, &MeterLink::LanePortStateChanged, this,
            [this](int lane, const QString& text) { Lane(lane)->PortState()->setText(text); });
    connect(link_, &MeterLink::LineDropped, this,
            [this](int lane, const QByteArray&, int dropped) { Lane(lane)->ShowDroppedLines(dropped); });

    connect(keeper_, &LoadingKeeper::WaitingChanged, this, &TAAFrm::ShowWaiting);
    connect(keeper_, &LoadingKeeper::RecordsStored, this, &TAAFrm::OpenRecords);

    ADOQuery2 = new DataSetModel(m_host.database().connectionName(), this);
    // The grid's own connection went with the server; the next read opens a new one.
    connect(keeper_, &LoadingKeeper::DatabaseBack, ADOQuery2, &DataSetModel::dropOwnReader);
    // Only values in the weight column become two-decimal text; for example, 1234.5 shows as
    // 1234.50. Null and non-numeric values pass unchanged. weightColumn_ is read at display time,
    // so the formatter follows the index that OpenRecords last set.
    ADOQuery2->setFormatter([this](int column, const QVariant& value) -> QVariant {
        if (value.isNull() || column != weightColumn_)
            return value;
        bool ok = false;
        const double v = value.toDouble(&ok);
        return ok ? QVariant(QString::number(v, 'f', 2)) : value;
    });
    // The shading proxy sits between the model and the grid, which setGridModel joins in
    // FormCreate.
    shading_ = new RecordShading(this);
    shading_->setSourceModel(ADOQuery2);
}

void TAAFrm::FormCreate()
{
    StyleGrid(DBGrid1);
    setGridModel(DBGrid1, shading_);
    link_->ResetPollCounters();

    // Each step reports its own failure and the opening goes on, so that a missing word
    // list never keeps the stored choices and totals from being shown (and saved again).
    FillList(C(1, 1), QStringLiteral("Select  *  from  Bd_客户名称"), QStringLiteral("客户名称"));
    FillList(C(1, 2), QStringLiteral("Select  *  from  Bd_品名设置"), QStringLiteral("品名"));
    FillList(C(1, 3), QStringLiteral("Select  *  from  Bd_模式设置"), QStringLiteral("模式"));
    // Only lane 1's boxes are filled from the database. Each list is then copied into lanes 2
    // onward, including the direction box's two fixed items, so one query per list serves every
    // lane.
    for (int which = 1; which <= 4; ++which) {
        QStringList items;
        for (int i = 0; i < C(1, which)->count(); ++i)
            items << C(1, which)->itemText(i);
        for (int n = 2; n <= LaneCount; ++n) {
            C(n, which)->clear();
            C(n, which)->addItems(items);
        }
    }

    // This one read of the file supplies both the lane states and the extension flag below.
    const IniFile ini(OptionIniPath());
    const LaneStates states = ReadLaneStates(ini);
    for (int n = 1; n <= LaneCount; ++n) {
        const LaneState& s = states[n - 1];
        D(n)->setText(s.total);
        // ShowChoice is used so that a saved text missing from the list is still shown.
        LanePanel::ShowChoice(C(n, 1), s.customer);
        LanePanel::ShowChoice(C(n, 2), s.product);
        LanePanel::ShowChoice(C(n, 3), s.mode);
        LanePanel::ShowChoice(C(n, 4), s.direction);
    }

    OpenRecords();

    for (QTimer* timer : watchTimers_)
        timer->start();

    // The flag is kept in extension_ because StartLane checks it again when a start is requested.
    extension_ = ExtensionFlagFromText(ini.readString(ExtensionSection, ExtensionKey));
    for (int n = 1; n <= LaneCount; ++n) {
        Lane(n)->PortState()->setText(link_->PortStateText(n));
        // Lanes past BaseLaneCount get a disabled start button while the extension is off.
        if (n > BaseLaneCount && !extension_) {
            Lane(n)->StartControl()->setEnabled(false);
            Lane(n)->StartControl()->setToolTip(QStringLiteral("扩展通道未启用"));
        }
    }
    link_->OpenPorts(extension_);

    // Loadings an earlier opening could not store go to the database now.
    if (!keeper_->JournalProblem().isEmpty())
        ui().error(this, keeper_->JournalProblem());
    // Drain runs before ShowWaiting, so the labels show the counts left after this attempt.
    keeper_->Drain();
    ShowWaiting();
}

// Refreshes each lane's waiting label and the console-wide summary. The summary quotes only the
// first refusal reason found in lane order: if lanes 3 and 5 were refused, lane 3's reason is
// shown. It is hidden when nothing waits, even while the database is away.
void TAAFrm::ShowWaiting()
{
    for (int n = 1; n <= LaneCount; ++n)
        Lane(n)->ShowWaiting(keeper_->Waiting(n), keeper_->RefusalOf(n));
    const int waiting = keeper_->Waiting();
    QString text = QStringLiteral("本机暂存 %1 笔付油记录，等待写入数据库").arg(waiting);
    if (keeper_->DatabaseAway())
        text += QStringLiteral("：数据库连接中断，恢复后自动写入");
    if (keeper_->Refused() > 0) {
        QString reason;
        // The loop stops at the first lane with a non-empty reason.
        for (int n = 1; n <= LaneCount && reason.isEmpty(); ++n)
            reason = keeper_->RefusalOf(n);
        text += QStringLiteral("；其中 %1 笔被数据库拒收：%2").arg(keeper_->Refused()).arg(reason);
    }
    WaitingTotal->setText(text);
    WaitingTotal->setVisible(waiting > 0);
}

void TAAFrm::FillList(QComboBox* box, const QString& statement, const QString& column)
{
    // Cleared first, so a failed query leaves the box empty instead of keeping an old list. The
    // error is shown and the opening goes on.
    box->clear();
    try {
        box->addItems(records_.wordList(statement, column));
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}

void TAAFrm::OpenRecords()
{
    const QString statement = LoadingRecords::newestStatement(m_host.database().dialect());
    try {
        // The select is passed together with the dialect's count statement for the same select. On
        // failure the method returns before the column index and layout change.
        ADOQuery2->setQuery(statement, {}, m_host.database().dialect().countOf(statement));
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    weightColumn_ = ADOQuery2->columnIndex(WeightColumn);
    const QStringList columns = ADOQuery2->columnNames();
    // Every column is hidden first, then only the GridColumns names present in the result are
    // shown at their widths; a name the result lacks is skipped.
    for (int c = 0; c < columns.size(); ++c)
        DBGrid1->setColumnHidden(c, true);
    for (const auto& [name, width] : GridColumns) {
        const int c = ADOQuery2->columnIndex(QString::fromUtf8(name));
        if (c < 0)
            continue;
        DBGrid1->setColumnHidden(c, false);
        DBGrid1->setColumnWidth(c, width);
    }
}

LanePanel* TAAFrm::Lane(int lane) const
{
    return lane >= 1 && lane <= LaneCount ? lanes_[lane - 1] : nullptr;
}

QLineEdit* TAAFrm::E(int lane) const
{
    return Lane(lane) ? Lane(lane)->Reading() : nullptr;
}

QComboBox* TAAFrm::C(int lane, int which) const
{
    return Lane(lane) ? Lane(lane)->Choice(which) : nullptr;
}

QLineEdit* TAAFrm::D(int lane) const
{
    return Lane(lane) ? Lane(lane)->Total() : nullptr;
}

QTimer* TAAFrm::WatchTimer(int lane) const
{
    return lane >= 1 && lane <= LaneCount ? watchTimers_[lane - 1] : nullptr;
}

int TAAFrm::WatchCounter(int lane) const
{
    // Gives 0 for a lane outside the range.
    return lane >= 1 && lane <= LaneCount ? watches_[lane - 1].Counter() : 0;
}

int TAAFrm::LaneOfWatchTimer(const QObject* timer) const
{
    for (int n = 1; n <= LaneCount; ++n) {
        if (watchTimers_[n - 1] == timer)
            return n;
    }
    // Timers are matched by pointer, and 0 means the sender is not a watch timer.
    return 0;
}

void TAAFrm::Timer1Timer(QObject* Sender)
{
    const int n = LaneOfWatchTimer(Sender);
    if (n == 0)
        return;
    // A loading still in progress at the test is waited for and recorded once it has ended.
    const bool hasReading = E(n)->text().compare(NoReading, Qt::CaseInsensitive) != 0;
    // Tick gets whether the reading holds anything other than NoReading (compared
    // case-insensitively here) and the link's status code. A true result means the loading is
    // recorded now.
    if (watches_[n - 1].Tick(hasReading, link_->LaneStatusCode(n))) {
        // Stopped first: a failed insert shows its error while other timers go on.
        watchTimers_[n - 1]->stop();
        // The remark 异常 is what RecordShading looks for when it shades a row in the grid.
        RecordLoading(QString::number(n), QStringLiteral("异常"));
    }
}

bool TAAFrm::RecordLoading(const QString& laneNumber, const QString& remark)
{
    bool ok = false;
    // The lane number is trimmed before conversion, so " 3 " gives lane 3; text that is not a
    // number, or a lane with no panel, stops here.
    const int n = laneNumber.trimmed().toInt(&ok);
    if (!ok || !Lane(n)) {
        ui().error(this, QStringLiteral("管道号“%1”不存在").arg(laneNumber));
        return false;
    }
    const QString reading = E(n)->text();
    QString error;
    // The new total is worked out before anything is stored, so an unreadable reading or total
    // stops the loading before the keeper sees it.
    const std::optional<QString> total = AddToLaneTotal(D(n)->text(), reading, &error);
    if (!total) {
        ui().error(this, error);
        return false;
    }

    JournalEntry entry;
    entry.lane = n;
    entry.customer = C(n, 1)->currentText();
    entry.product = C(n, 2)->currentText();
    entry.weight = reading;
    entry.mode = C(n, 3)->currentText();
    entry.direction = C(n, 4)->currentText();
    entry.operatorName = m_host.session().OperatorName;
    entry.remark = remark;
    // Lost shows an error and leaves the total as it was. Refused still raises the total and shows
    // the reason. Any other status raises the total without a message.
    const LoadingKeeper::Taken taken = keeper_->Take(entry);
    if (taken.status == LoadingKeeper::Taken::Lost) {
        ui().error(this, QStringLiteral("付油记录没有保存：") + taken.reason);
        return false;
    }
    // Kept (stored, or waiting in the journal): the loading counts in the lane total.
    D(n)->setText(*total);
    if (taken.status == LoadingKeeper::Taken::Refused)
        ui().error(this, QStringLiteral("数据库拒收这笔付油记录，记录暂存在本机：") + taken.reason);
    return true;   // a stored loading heads the grid through RecordsStored
}

void TAAFrm::C11Exit(QObject* Sender)
{
    // Boxes 1, 2 and 3 map to the customer, product and mode lookups.
    LookupOnExit(Sender, 1);
}

void TAAFrm::C12Exit(QObject* Sender)
{
    LookupOnExit(Sender, 2);
}

void TAAFrm::C13Exit(QObject* Sender)
{
    LookupOnExit(Sender, 3);
}

void TAAFrm::LookupOnExit(QObject* Sender, int which)
{
    auto* box = qobject_cast<QComboBox*>(Sender);
    if (!box)
        return;
    const QString typed = box->currentText();
    if (!IsLetterCode(typed))
        return;
    const QString code = typed.trimmed();
    // IsLetterCode accepts a blank text, so this check is what skips a box left empty.
    if (code.isEmpty())
        return;
    const LookupKind kind = which == 1 ? LookupKind::Customer : which == 2 ? LookupKind::Product : LookupKind::Mode;
    // The untrimmed typed text goes on as the picker's start code and as the fallback shown
    // afterwards.
    PickVocabulary(box, LookupStatement(kind, code, m_host.database().dialect()), LookupTableOf(kind).nameColumn, typed);
}

void TAAFrm::PickVocabulary(QComboBox* box, const QString& statement, const QString& nameColumn,
                            const QString& typedText)
{
    int rows = 0;
    QString onlyName;
    try {
        const LookupResult found = records_.lookup(statement, nameColumn);
        rows = found.rows;
        onlyName = found.onlyName;
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    // One match replaces the box text at once. No match asks whether to add a word and, if so,
    // opens the picker with editing allowed. Several matches open it for choosing only.
    if (rows == 1) {
        LanePanel::ShowChoice(box, onlyName);
        return;
    }
    bool adding = false;
    if (rows == 0) {
        const UiServices::Answer answer =
            ui().message(this, QStringLiteral("没有这个简码的词汇是否要新增加这个简码的词汇"), QStringLiteral("提示！"),
                         UiServices::Buttons::OkCancel, UiServices::Icon::Information);
        if (answer != UiServices::Answer::Ok)
            return;
        adding = true;
    }
    // The picker lives only for this call and runs modally, with the lookup statement and the
    // typed code.
    TCiHuiFrm picker(m_host.database(), this);
    picker.EditingAllowed = adding;
    StyleDialog(&picker, QStringLiteral("选择词汇"), m_host.look());
    picker.Statement = statement;
    picker.StartCode = typedText;
    ui().showModal(&picker);
    // An empty result from the picker puts the typed text back into the box.
    LanePanel::ShowChoice(box, picker.Result.isEmpty() ? typedText : picker.Result);
}

void TAAFrm::StartLane(int lane)
{
    if (!Lane(lane))
        return;
    const bool allowed = lane <= BaseLaneCount || extension_;
    // The port is opened first when the lane is allowed and its port is closed; the burst is
    // started afterwards.
    if (allowed && !link_->Comm(lane)->isOpen())
        link_->OpenPort(lane);
    link_->StartBurst(lane);
}

bool TAAFrm::eventFilter(QObject* watched, QEvent* event)
{
    // After closing, focus-out events no longer start lookups.
    if (event->type() == QEvent::FocusOut && !closed_) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Only a move to another control of the console is a leaving; opening the box's
        // list or switching to another window is not.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            // singleShot(0) defers the lookup until the focus change has finished, so a message or
            // picker does not open inside the focus-out handling. Each lambda captures the box it
            // is about.
            for (int n = 1; n <= LaneCount; ++n) {
                if (watched == C(n, 1))
                    QTimer::singleShot(0, this, [this, box = C(n, 1)] { C11Exit(box); });
                else if (watched == C(n, 2))
                    QTimer::singleShot(0, this, [this, box = C(n, 2)] { C12Exit(box); });
                else if (watched == C(n, 3))
                    QTimer::singleShot(0, this, [this, box = C(n, 3)] { C13Exit(box); });
            }
        }
    }
    // The event is always passed on and never consumed here.
    return QDialog::eventFilter(watched, event);
}

void TAAFrm::done(int result)
{
    if (!closed_) {
        // Confirmation comes first, then saving. If either fails the window stays open, and a
        // later done runs both again. Once closed_ is set, another done closes directly.
        if (!FormCloseQuery() || !FormClose())
            return;
        closed_ = true;
    }
    QDialog::done(result);
}

bool TAAFrm::FormCloseQuery()
{
    return ui().message(this, QStringLiteral("您确实要退出吗？"), QStringLiteral("提示！"), UiServices::Buttons::OkCancel,
                        UiServices::Icon::Information)
           == UiServices::Answer::Ok;
}

bool TAAFrm::FormClose()
{
    IniFile ini(OptionIniPath());
    LaneStates states;
    for (int n = 1; n <= LaneCount; ++n) {
        LaneState& s = states[n - 1];
        s.total = D(n)->text();
        s.customer = C(n, 1)->currentText();
        s.product = C(n, 2)->currentText();
        s.mode = C(n, 3)->currentText();
        s.direction = C(n, 4)->currentText();
    }
    WriteLaneStates(ini, states);
    QString error;
    // Timers and ports are stopped only after the file has been written, so a failed write leaves
    // the console running with nothing lost.
    if (!ini.flush(&error)) {
        // Nothing is lost: the console stays open with everything running.
        ui().error(this, error);
        return false;
    }

    for (QTimer* timer : watchTimers_)
        timer->stop();
    link_->StopPollTimers();
    // The extension flag is read again from the file object just written, not taken from
    // extension_.
    link_->CloseLink(ExtensionFlagFromText(ini.readString(ExtensionSection, ExtensionKey)));
    return true;
}
