/*
 * Lets the user choose a date on a calendar and a time of day, and returns both as one formatted
 * text in Result. FormShow runs once on the first show and takes the start from StartText. Failing
 * that, it takes the start from the clock, and Timer1 then keeps the time field at the current
 * time each second until the user chooses. The step buttons, and the arrow keys through
 * FormKeyPress, move the selected date by months or years. The return button, Enter or activating
 * a calendar day formats the selection and accepts.
 */
#include "TWord_DateFrm.h"

#include "KeyPreview.h"
#include "platform/IniFile.h"
#include "platform/ui/UiServices.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a raised, text-only button for the year and month steps.
QToolButton* stepButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TWord_DateFrm::TWord_DateFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Word_DateFrm"));
    setWindowTitle(QStringLiteral("选择时间日期"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(372, 281);

    RzToolButton2 = stepButton(this, "RzToolButton2", QStringLiteral("<<"), QStringLiteral("减一年"));
    RzToolButton3 = stepButton(this, "RzToolButton3", QStringLiteral("<"), QStringLiteral("减一个月"));
    RzToolButton4 = stepButton(this, "RzToolButton4", QStringLiteral(">"), QStringLiteral("加一个月"));
    RzToolButton5 = stepButton(this, "RzToolButton5", QStringLiteral(">>"), QStringLiteral("加一年"));
    m_monthTitle = new QLabel(this);
    m_monthTitle->setAlignment(Qt::AlignCenter);
    auto* steps = new QHBoxLayout;
    steps->addWidget(RzToolButton2);
    steps->addWidget(RzToolButton3);
    steps->addWidget(m_monthTitle, 1);
    steps->addWidget(RzToolButton4);
    steps->addWidget(RzToolButton5);

    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setToolTip(QStringLiteral("双击选择该日期"));
    // The built-in navigation bar is hidden; the step buttons and m_monthTitle take its place.
    MonthCalendar1->setNavigationBarVisible(false);
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar1->setFirstDayOfWeek(Qt::Sunday);

    DateTimePicker1 = new QTimeEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    RzToolButton1 = new QToolButton(this);
    RzToolButton1->setObjectName(QStringLiteral("RzToolButton1"));
    RzToolButton1->setText(QStringLiteral("返回"));
    RzToolButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(DateTimePicker1, 1);
    timeRow->addWidget(RzToolButton1);

    auto* hint = new QLabel(QStringLiteral("使用↑↓←→键可以完成加减年月操作"), this);
    hint->setObjectName(QStringLiteral("Label1"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addLayout(steps);
    layout->addWidget(MonthCalendar1, 1);
    layout->addLayout(timeRow);
    layout->addWidget(hint);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Repeats every second once started; FormShow starts it only when the time comes from the
    // clock.
    Timer1->setInterval(1000);

    connect(RzToolButton1, &QToolButton::clicked, this, &TWord_DateFrm::RzToolButton1Click);
    connect(RzToolButton2, &QToolButton::clicked, this, &TWord_DateFrm::RzToolButton2Click);
    connect(RzToolButton3, &QToolButton::clicked, this, &TWord_DateFrm::RzToolButton3Click);
    connect(RzToolButton4, &QToolButton::clicked, this, &TWord_DateFrm::RzToolButton4Click);
    connect(RzToolButton5, &QToolButton::clicked, this, &TWord_DateFrm::RzToolButton5Click);
    connect(MonthCalendar1, &QCalendarWidget::activated, this, &TWord_DateFrm::MonthCalendar1DblClick);
    // The title is rewritten on each currentPageChanged, so it tracks the month the calendar
    // shows.
    connect(MonthCalendar1, &QCalendarWidget::currentPageChanged, this, &TWord_DateFrm::showMonthTitle);
    connect(Timer1, &QTimer::timeout, this, &TWord_DateFrm::Timer1Timer);

    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyPress(e); });
    // Fills the title for the page shown before any page change has happened.
    showMonthTitle();
}

TWord_DateFrm::~TWord_DateFrm() = default;

QString TWord_DateFrm::formatResult(const QDate& date, const QTime& time)
{
    // Date and time are joined by one space in a fixed format, the shape promised for Result.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + ' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

void TWord_DateFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TWord_DateFrm::FormShow()
{
    // Only a non-blank start text is parsed; a blank one falls through to the clock.
    const QString start = StartText.trimmed();
    if (!start.isEmpty()) {
        // A start text means the time is not kept running.
        Timer1->stop();
        const QDateTime dt = IniFile::parseDateTime(start);
        if (dt.isValid()) {
            MonthCalendar1->setSelectedDate(dt.date());
            DateTimePicker1->setTime(dt.time());
            return;
        }
        // An unparsable start text is reported, and the dialog then starts from the current date
        // and time.
        ui().error(this, QStringLiteral("“%1”不是有效的日期时间").arg(start));
    }
    const QDateTime now = QDateTime::currentDateTime();
    MonthCalendar1->setSelectedDate(now.date());
    DateTimePicker1->setTime(now.time());
    Timer1->start();
}

void TWord_DateFrm::Timer1Timer()
{
    // Overwrites the time field with the clock while the timer runs.
    DateTimePicker1->setTime(QTime::currentTime());
}

void TWord_DateFrm::stepMonths(int months)
{
    // QDate::addMonths keeps the day where it exists and otherwise takes the last day of the
    // target month. So a step from the 31st into a 30-day month lands on the 30th, and twelve
    // months make one year.
    MonthCalendar1->setSelectedDate(MonthCalendar1->selectedDate().addMonths(months));
}

void TWord_DateFrm::showMonthTitle()
{
    m_monthTitle->setText(QStringLiteral("%1年%2月").arg(MonthCalendar1->yearShown()).arg(MonthCalendar1->monthShown()));
}

void TWord_DateFrm::RzToolButton2Click() { stepMonths(-12); }
void TWord_DateFrm::RzToolButton3Click() { stepMonths(-1); }
void TWord_DateFrm::RzToolButton4Click() { stepMonths(1); }
void TWord_DateFrm::RzToolButton5Click() { stepMonths(12); }

void TWord_DateFrm::RzToolButton1Click()
{
    Result = formatResult(MonthCalendar1->selectedDate(), DateTimePicker1->time());
    // The timer is stopped once the result is taken so the time no longer changes.
    Timer1->stop();
    accept();
}

void TWord_DateFrm::MonthCalendar1DblClick()
{
    RzToolButton1Click();
}

// Left and right step a month, down and up step a year, and Enter returns the selection. Returning
// true tells KeyPreview the key was handled, and false leaves other keys alone.
bool TWord_DateFrm::FormKeyPress(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left: RzToolButton3->click(); return true;
    case Qt::Key_Right: RzToolButton4->click(); return true;
    case Qt::Key_Down: RzToolButton2->click(); return true;
    case Qt::Key_Up: RzToolButton5->click(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: RzToolButton1->click(); return true;
    default: return false;
    }
}
