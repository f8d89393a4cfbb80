/*
 * Builds one lane's panel and the helpers that change what it shows. The constructor lays out a
 * grid: the lane label and reading on row 0, the four labelled choice boxes on rows 1 to 4, the
 * total with the start button on row 5, and the port state with the waiting and dropped-line
 * labels on row 6. Every widget's object name carries the lane number, so each one can be found by
 * name. The panel keeps no link or database state: the start button only emits StartRequested with
 * the lane, and the Show functions are called from outside.
 */
#include "fuelmon/console/LanePanel.h"

#include "fuelmon/link/MeterReply.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace fuelmon {

namespace {

// Captions for choice rows 1 to 4, in that order; the inner spaces pad the two-character captions.
const char* const ChoiceLabels[4] = {"客户名称", "品   名", "模   式", "进/出货"};

// A label whose tooltip is always its whole text.
class StateLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // The tooltip is taken from the current text just before the tooltip event is handled, so it
    // follows every later setText without a separate update.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip)
            setToolTip(text());
        return QLabel::event(e);
    }
};

} // namespace

// Used by each lane's waiting label and by the console-wide waiting count, so both look the same.
QString WaitingStyle()
{
    return QStringLiteral("QLabel { color: white; background: #C00000; font-weight: bold; padding: 1px 4px; }");
}

LanePanel::LanePanel(int lane, QWidget* parent)
    : QFrame(parent)
    , lane_(lane)
{
    setObjectName(QStringLiteral("Lane%1").arg(lane));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 3, 6, 3);
    grid->setVerticalSpacing(2);

    auto* label = new QLabel(QString::number(lane) + QLatin1Char('#'), this);
    QFont labelFont = label->font();
    labelFont.setBold(true);
    labelFont.setPointSize(labelFont.pointSize() + 8);
    label->setFont(labelFont);
    label->setStyleSheet(QStringLiteral("color: blue;"));

    // Starts at NoReading, the text the console compares readings against to tell that there is
    // none. It is read-only and takes no focus, so only code changes it.
    reading_ = new QLineEdit(NoReading, this);
    reading_->setObjectName(QStringLiteral("E%1").arg(lane));
    reading_->setReadOnly(true);
    reading_->setFocusPolicy(Qt::NoFocus);
    reading_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont readingFont = reading_->font();
    readingFont.setBold(true);
    readingFont.setPointSize(readingFont.pointSize() + 4);
    reading_->setFont(readingFont);
    reading_->setStyleSheet(QStringLiteral("QLineEdit { background: black; color: lime; }"));

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(reading_, 1);
    top->addWidget(new QLabel(QStringLiteral("kg"), this));
    grid->addLayout(top, 0, 0, 1, 2);

    // which runs from 1 to 4 to match the Cn1 ... Cn4 names that MakeChoice gives, while choices_
    // is indexed from 0.
    for (int which = 1; which <= 4; ++which) {
        grid->addWidget(new QLabel(QString::fromUtf8(ChoiceLabels[which - 1]), this), which, 0);
        choices_[which - 1] = MakeChoice(which);
        grid->addWidget(choices_[which - 1], which, 1);
    }
    // Only the direction box gets a fixed list here; the other three boxes are filled from word
    // lists by the window that owns the panel.
    choices_[3]->addItems({QStringLiteral("出货"), QStringLiteral("进货")});
    // Tab moves through the four boxes in order. The reading, the total and the start button take
    // no focus, so tabbing skips them.
    for (int which = 1; which < 4; ++which)
        setTabOrder(choices_[which - 1], choices_[which]);

    total_ = new QLineEdit(this);
    total_->setObjectName(QStringLiteral("D%1").arg(lane));
    total_->setReadOnly(true);
    total_->setFocusPolicy(Qt::NoFocus);
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total_->setStyleSheet(QStringLiteral("QLineEdit { background: palette(tooltip-base); color: palette(tooltip-text); }"));
    // The port's state takes the panel's whole width and wraps, so that a
    // device name and an error stay readable; its tooltip holds it too.
    portState_ = new StateLabel(this);
    portState_->setObjectName(QStringLiteral("PortState%1").arg(lane));
    portState_->setWordWrap(true);
    QFont stateFont = portState_->font();
    // One point smaller, but never below 6: a 9-point font gives 8, and a 6-point font stays at 6.
    stateFont.setPointSize(qMax(6, stateFont.pointSize() - 1));
    portState_->setFont(stateFont);

    start_ = new QPushButton(QStringLiteral("读表"), this);
    start_->setObjectName(QStringLiteral("Start%1").arg(lane));
    start_->setToolTip(QStringLiteral("向本道仪表发送读数命令（50次，每0.288秒一次；付油未结束时接着读）"));
    start_->setFocusPolicy(Qt::NoFocus);
    // The lambda sends the panel's own lane, so a single slot can serve every panel.
    connect(start_, &QPushButton::clicked, this, [this] { emit StartRequested(lane_); });

    dropped_ = new QLabel(this);
    dropped_->setObjectName(QStringLiteral("Dropped%1").arg(lane));
    dropped_->setFont(stateFont);
    dropped_->setStyleSheet(QStringLiteral("color: #B05000;"));
    dropped_->setToolTip(QStringLiteral("仪表应答中无法识别而丢弃的行数，读数和状态不受这些行影响"));
    // Stays hidden until ShowDroppedLines reports a count above 0.
    dropped_->hide();

    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(total_, 1);
    totalRow->addWidget(start_);
    grid->addWidget(new QLabel(QStringLiteral("累   计"), this), 5, 0);
    grid->addLayout(totalRow, 5, 1);

    waiting_ = new QLabel(this);
    waiting_->setObjectName(QStringLiteral("Waiting%1").arg(lane));
    waiting_->setStyleSheet(WaitingStyle());
    waiting_->hide();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(portState_, 1);
    bottom->addWidget(waiting_);
    bottom->addWidget(dropped_);
    grid->addLayout(bottom, 6, 0, 1, 2);
    // Column 1 takes the spare width, so the boxes and displays widen with the panel.
    grid->setColumnStretch(1, 1);
}

QComboBox* LanePanel::Choice(int which) const
{
    // Gives null for which outside 1 to 4 instead of indexing past the array.
    return which >= 1 && which <= 4 ? choices_[which - 1] : nullptr;
}

QComboBox* LanePanel::MakeChoice(int which)
{
    auto* box = new QComboBox(this);
    box->setObjectName(QStringLiteral("C%1%2").arg(lane_).arg(which));
    box->setEditable(true);
    box->setCompleter(nullptr);                     // no completion while typing
    box->setInsertPolicy(QComboBox::NoInsert);      // typed texts do not join the list
    box->setMaxVisibleItems(30);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

void LanePanel::ShowChoice(QComboBox* box, const QString& text)
{
    // findText gives -1 for a text that is not in the list, and that clears the selection.
    // setEditText afterwards still writes the text into the editable field. The order matters,
    // because setCurrentIndex would replace the edit text.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly));
    box->setEditText(text);
}

void LanePanel::ShowWaiting(int count, const QString& refusal)
{
    // With a refusal, the label adds 拒收 and the tooltip shows the database's reason. For example,
    // count 3 with an empty refusal shows 待存 3 笔 with the local-journal tooltip.
    waiting_->setText(refusal.isEmpty() ? QStringLiteral("待存 %1 笔").arg(count)
                                        : QStringLiteral("待存 %1 笔（拒收）").arg(count));
    waiting_->setToolTip(refusal.isEmpty() ? QStringLiteral("付油记录暂存在本机，数据库恢复后自动写入")
                                           : QStringLiteral("数据库拒收：") + refusal);
    // Hidden when count is 0, whatever the refusal says.
    waiting_->setVisible(count > 0);
}

void LanePanel::ShowDroppedLines(int count)
{
    dropped_->setText(QStringLiteral("丢弃 %1 行").arg(count));
    // The text is updated even for 0, but the label shows only for a positive count.
    dropped_->setVisible(count > 0);
}

} // namespace fuelmon
