/*
 * Builds and runs the query's conditions dialog: a time range of two dates and two times on one
 * date column, preset buttons that fill the range, and the and/or buttons that end the dialog. The
 * first showEvent loads the last state from ParaQry.ini through FormShow, and done saves it
 * through FormClose however the dialog closes. Only AndBtn and OrBtn set Relation and build
 * TimeCondition; any other close leaves the values FormShow set, " and " and an empty condition.
 * ComboBox1 must be filled before showing, because the saved index is applied then.
 */
#include "TSetDataBaseFrm.h"

#include "TimeRangeSettings.h"
#include "app/TDM.h"
#include "platform/IniFile.h"
#include "platform/WinColor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Converted through WinColor::toQColor to paint the window background.
constexpr int kBackground = 14456408;

// Date fields share TimeRange's display format and open a calendar popup; the time fields below
// have no popup.
QDateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(TimeRange::dateFormat());
    e->setCalendarPopup(true);
    return e;
}

QTimeEdit* timePicker(QWidget* parent, const char* name)
{
    auto* e = new QTimeEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(TimeRange::timeFormat());
    return e;
}

// The parent's style supplies the icon, so parent must not be null.
QToolButton* nowButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QStringLiteral("现在时刻"));
    b->setIcon(parent->style()->standardIcon(QStyle::SP_BrowserReload));
    b->setAutoRaise(true);
    return b;
}

} // namespace

TSetDataBaseFrm::TSetDataBaseFrm(const TDM& dm, QWidget* parent)
    : QDialog(parent), m_iniPath(dm.appFile(QStringLiteral("\\ParaQry.ini"))), m_dialect(dm.dialect())
{
    setObjectName(QStringLiteral("SetDataBaseFrm"));
    // The window gets only a title and a close button, and with the fixed size below it cannot be
    // resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(383, 248);
    // The font set on the dialog is inherited by every child widget.
    QFont f(QStringLiteral("楷体_GB2312"));
    f.setPixelSize(16);
    f.setBold(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WinColor::toQColor(kBackground));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* range = new QGroupBox(QStringLiteral("时间范围"), this);
    range->setObjectName(QStringLiteral("GroupBox1"));
    RadioButton1 = new QRadioButton(QStringLiteral("创建日期"), range);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("修改日期"), range);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(range);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    // The group keeps exactly one of the three buttons checked. RadioButton3 has no caption
    // because its column is the one chosen in ComboBox1.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3})
        group->addButton(b);
    ComboBox1 = new QComboBox(range);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Not editable, so the column can only be one of the items the caller adds.
    ComboBox1->setEditable(false);

    DateTimePicker1 = datePicker(range, "DateTimePicker1");
    DateTimePicker2 = timePicker(range, "DateTimePicker2");
    DateTimePicker3 = datePicker(range, "DateTimePicker3");
    DateTimePicker4 = timePicker(range, "DateTimePicker4");
    StartNowBtn = nowButton(range, "StartNowBtn");
    EndNowBtn = nowButton(range, "EndNowBtn");

    auto* grid = new QGridLayout(range);
    grid->setContentsMargins(6, 4, 6, 4);
    auto* choice = new QHBoxLayout;
    choice->addWidget(RadioButton1);
    choice->addWidget(RadioButton2);
    choice->addWidget(RadioButton3);
    choice->addWidget(ComboBox1, 1);
    grid->addLayout(choice, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("从"), range), 1, 0);
    grid->addWidget(DateTimePicker1, 1, 1);
    grid->addWidget(DateTimePicker2, 1, 2);
    grid->addWidget(StartNowBtn, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("到"), range), 2, 0);
    grid->addWidget(DateTimePicker3, 2, 1);
    grid->addWidget(DateTimePicker4, 2, 2);
    grid->addWidget(EndNowBtn, 2, 3);
    auto* presets = new QHBoxLayout;
    const struct {
        const char* name;
        const char* caption;
        Preset preset;
    } presetButtons[] = {{"TodayBtn", "今天", Preset::Today},
                         {"WeekBtn", "本周", Preset::Week},
                         {"MonthBtn", "本月", Preset::Month},
                         {"QuarterBtn", "本季", Preset::Quarter},
                         {"YearBtn", "本年", Preset::Year}};
    // Each preset is copied into its lambda, and the day is taken at click time, so a dialog left
    // open past midnight uses the new date.
    for (const auto& p : presetButtons) {
        auto* b = new QPushButton(QString::fromUtf8(p.caption), range);
        b->setObjectName(QString::fromLatin1(p.name));
        // Not auto-default, so pressing Enter in a field does not fire a preset; the and/or
        // buttons below are set the same way.
        b->setAutoDefault(false);
        const Preset preset = p.preset;
        connect(b, &QPushButton::clicked, this, [this, preset] { applyPreset(preset, QDate::currentDate()); });
        presets->addWidget(b);
    }
    grid->addLayout(presets, 3, 0, 1, 4);
    // The pickers take the width; the labels and the small buttons keep theirs.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 2);

    auto* relation = new QGroupBox(QStringLiteral("关系选择"), this);
    relation->setObjectName(QStringLiteral("GroupBox2"));
    AndBtn = new QPushButton(QStringLiteral("并且"), relation);
    AndBtn->setObjectName(QStringLiteral("AndBtn"));
    AndBtn->setStyleSheet(QStringLiteral("color: red;"));
    AndBtn->setAutoDefault(false);
    OrBtn = new QPushButton(QStringLiteral("或者"), relation);
    OrBtn->setObjectName(QStringLiteral("OrBtn"));
    OrBtn->setStyleSheet(QStringLiteral("color: blue;"));
    OrBtn->setAutoDefault(false);
    auto* relationRow = new QHBoxLayout(relation);
    relationRow->setContentsMargins(6, 2, 6, 2);
    relationRow->addWidget(AndBtn);
    relationRow->addWidget(OrBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(range, 1);
    layout->addWidget(relation);

    // The now buttons change only the time field of their row and leave the date as it is.
    connect(StartNowBtn, &QToolButton::clicked, this, [this] { DateTimePicker2->setTime(QTime::currentTime()); });
    connect(EndNowBtn, &QToolButton::clicked, this, [this] { DateTimePicker4->setTime(QTime::currentTime()); });
    connect(AndBtn, &QPushButton::clicked, this, &TSetDataBaseFrm::AndBtnClick);
    connect(OrBtn, &QPushButton::clicked, this, &TSetDataBaseFrm::OrBtnClick);
}

TSetDataBaseFrm::~TSetDataBaseFrm() = default;

void TSetDataBaseFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FormShow runs on the first show only, so hiding and showing the dialog again does not reload
    // the file over the user's changes.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TSetDataBaseFrm::FormShow()
{
    const IniFile ini(iniPath());
    const TimeRangeSettings s = TimeRangeSettings::read(ini, TimeRangeSettings::conditionsSection());
    // A saved index outside -1 to count-1 becomes -1, meaning no selection; for example, index 5
    // is dropped when the caller now adds three columns.
    ComboBox1->setCurrentIndex(s.comboIndex >= -1 && s.comboIndex < ComboBox1->count() ? s.comboIndex : -1);
    DateTimePicker1->setDate(s.startDate);
    DateTimePicker2->setTime(s.startTime);
    DateTimePicker3->setDate(s.endDate);
    DateTimePicker4->setTime(s.endTime);
    // Values other than 1, 2 or 3 keep the constructor's choice, RadioButton1.
    if (s.value == 1)
        RadioButton1->setChecked(true);
    else if (s.value == 2)
        RadioButton2->setChecked(true);
    else if (s.value == 3)
        RadioButton3->setChecked(true);
    // Reset on each load, so a close by any way other than And/Or returns no time condition.
    Relation = QStringLiteral(" and ");
    TimeCondition.clear();
}

void TSetDataBaseFrm::FormClose()
{
    IniFile ini(iniPath());
    TimeRangeSettings s;
    // RadioButton3 wins over RadioButton2, which wins over the default 1; this is the same
    // numbering FormShow reads.
    s.value = RadioButton3->isChecked() ? 3 : RadioButton2->isChecked() ? 2 : 1;
    s.comboIndex = ComboBox1->currentIndex();
    s.startDate = DateTimePicker1->date();
    s.startTime = DateTimePicker2->time();
    s.endDate = DateTimePicker3->date();
    s.endTime = DateTimePicker4->time();
    s.write(ini, TimeRangeSettings::conditionsSection());
    ini.flush();
}

void TSetDataBaseFrm::done(int r)
{
    // A dialog closed without ever being shown has not loaded the file, so it does not overwrite
    // the file with the constructor's defaults.
    if (m_shown)
        FormClose();
    QDialog::done(r);
}

// The radio captions themselves serve as column names. For RadioButton3 the combo's text is used,
// which is empty when nothing is selected.
QString TSetDataBaseFrm::column() const
{
    if (RadioButton1->isChecked())
        return RadioButton1->text();
    if (RadioButton2->isChecked())
        return RadioButton2->text();
    return ComboBox1->currentText();
}

QString TSetDataBaseFrm::buildTimeCondition() const
{
    return TimeRange::condition(m_dialect, column(), DateTimePicker1->date(), DateTimePicker2->time(),
                                DateTimePicker3->date(), DateTimePicker4->time());
}

void TSetDataBaseFrm::applyPreset(Preset preset, const QDate& today)
{
    TimeRange::Days days;
    switch (preset) {
    case Preset::Today: days = {today, today}; break;
    case Preset::Week: days = TimeRange::week(today); break;
    case Preset::Month: days = TimeRange::month(today); break;
    case Preset::Quarter: days = TimeRange::quarter(today); break;
    case Preset::Year: days = TimeRange::year(today); break;
    }
    DateTimePicker1->setDate(days.start);
    DateTimePicker3->setDate(days.end);
    // Quarter sets only the dates and keeps the times already shown, while the other presets also
    // reset the times to TimeRange's day start and end. For example, Today on day d puts d in both
    // date fields.
    if (preset != Preset::Quarter) {
        DateTimePicker2->setTime(TimeRange::dayStart());
        DateTimePicker4->setTime(TimeRange::dayEnd());
    }
}

void TSetDataBaseFrm::choose(const QString& relation)
{
    Relation = relation;
    // The condition is built before accept(), so it reflects the pickers as they are, and done()
    // then saves that same state to the file.
    TimeCondition = buildTimeCondition();
    accept();
}

void TSetDataBaseFrm::AndBtnClick()
{
    choose(QStringLiteral(" and "));
}

void TSetDataBaseFrm::OrBtnClick()
{
    choose(QStringLiteral(" or "));
}
