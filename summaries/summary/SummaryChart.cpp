/*
 * Paints a bar chart and hosts it in a dialog. setBars stores the title and bars and schedules a
 * repaint. barRect, ticks and paintEvent each recompute the plot area and scale from the current
 * size and bars, so they always agree without a cached layout. SummaryChartDialog keeps the group
 * labels and the named series. Its combo box chooses a series, and showSeries pairs the labels
 * with that series' values and passes them to the chart.
 */
#include "SummaryChart.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Margins in pixels around the plot: the left one holds the axis values, the top one the title and
// the bottom one the group names.
constexpr double kLeft = 70, kRight = 20, kTop = 36, kBottom = 56;

QString valueText(double v)
{
    // Values within 1e-9 of a whole number print without decimals, so 3.0000000001 gives "3". Any
    // other value gets two decimals, so 2.5 gives "2.50".
    if (std::fabs(v - std::round(v)) < 1e-9)
        return QString::number(qint64(std::llround(v)));
    return QString::number(v, 'f', 2);
}

// A step of 1, 2 or 5 times a power of ten giving about `ticks` intervals.
double niceStep(double range, int ticks)
{
    // A zero or negative range would have no logarithm, so it gets step 1.
    if (range <= 0)
        return 1;
    const double raw = range / ticks;
    // For range 37 and 5 ticks, raw is 7.4 and power is 1. The loop skips 1, 2 and 5 and returns
    // 10.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

} // namespace

SummaryChart::SummaryChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Chart1"));
    setMinimumSize(400, 260);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void SummaryChart::setBars(const QString& title, const QList<Bar>& bars)
{
    m_title = title;
    m_bars = bars;
    update();
}

QRectF SummaryChart::plotArea() const
{
    // The plot is kept at least 1 px wide and high, so a tiny widget still gives a positive slot
    // width for the bars.
    return QRectF(kLeft, kTop, std::max(1.0, width() - kLeft - kRight), std::max(1.0, height() - kTop - kBottom));
}

SummaryChart::Scale SummaryChart::scale() const
{
    // Both ends start at 0, so the zero line is always inside the scale and bars can grow from it.
    double low = 0, high = 0;
    for (const Bar& b : m_bars) {
        low = std::min(low, b.value);
        high = std::max(high, b.value);
    }
    // With no bars, or with every value equal, the range is widened by 1 so that yOf never divides
    // by zero.
    if (high == low)
        high = low + 1;
    // This holds for an empty list too. Bars 1 and 2 give range 2 and a nice step of 0.5, which is
    // rounded to 1, so the ticks are 0, 1 and 2.
    const bool whole = std::all_of(m_bars.cbegin(), m_bars.cend(),
                                   [](const Bar& b) { return std::fabs(b.value - std::round(b.value)) < 1e-9; });
    Scale s;
    s.step = niceStep(high - low, 5);
    if (whole)
        s.step = std::max(1.0, std::round(s.step));
    // The ends are widened outward to whole steps. Values 3, 12 and 37 give step 10, low 0 and
    // high 40.
    s.low = std::floor(low / s.step) * s.step;
    s.high = std::ceil(high / s.step) * s.step;
    return s;
}

QList<double> SummaryChart::ticks() const
{
    const Scale s = scale();
    QList<double> out;
    // The extra half step absorbs floating-point drift in the repeated additions, so high itself
    // is still marked.
    for (double v = s.low; v <= s.high + s.step / 2; v += s.step)
        out << (std::fabs(v) < s.step / 1e6 ? 0 : v);
    return out;
}

double SummaryChart::yOf(double value, const QRectF& plot, const Scale& s) const
{
    // Maps values linearly: low to the plot's bottom edge and high to its top edge, since screen y
    // grows downward.
    return plot.bottom() - (value - s.low) / (s.high - s.low) * plot.height();
}

// Each bar gets an equal slot and fills 70% of it, centred. For a 600 px plot with 4 bars the slot
// is 150 and the bar 105 wide, inset by 22.5. The bar spans from the zero line to its value, so
// negative bars hang below zero.
QRectF SummaryChart::barRect(int i) const
{
    if (i < 0 || i >= m_bars.size())
        return {};
    const QRectF plot = plotArea();
    const Scale s = scale();
    const double slot = plot.width() / m_bars.size();
    const double w = std::max(1.0, slot * 0.7);
    const double x = plot.left() + slot * i + (slot - w) / 2;
    const double zero = yOf(0, plot, s);
    const double top = yOf(m_bars.at(i).value, plot, s);
    return QRectF(QPointF(x, std::min(zero, top)), QPointF(x + w, std::max(zero, top)));
}

void SummaryChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotArea();
    const Scale s = scale();
    const QFontMetrics fm(font());

    QFont titleFont = font();
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 4, width(), kTop - 8), Qt::AlignCenter, m_title);
    p.setFont(font());

    // Value axis with grid lines.
    for (const double v : ticks()) {
        const double y = yOf(v, plot, s);
        p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y - fm.height() / 2.0, kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   valueText(v));
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(plot.topLeft(), plot.bottomLeft());
    const double zero = yOf(0, plot, s);
    p.drawLine(QPointF(plot.left(), zero), QPointF(plot.right(), zero));
    // The axes are drawn even with no bars, and then only the placeholder text.
    if (m_bars.isEmpty()) {
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("没有数据"));
        return;
    }

    const double slot = plot.width() / m_bars.size();
    // Every k-th name, so that the names below the bars do not run into each other.
    int widest = 1;
    for (const Bar& b : m_bars)
        widest = std::max(widest, fm.horizontalAdvance(b.label));
    // The widest name is capped at 120 px and divided by the slot width, rounding up. A widest
    // name of 90 px with 40 px slots labels every third bar.
    const int every = std::max(1, int(std::ceil(std::min(widest, 120) / std::max(slot, 1.0))));
    // Values are printed only when a slot is at least 80% as wide as "0000.00".
    const bool showValues = slot >= fm.horizontalAdvance(QStringLiteral("0000.00")) * 0.8;
    for (int i = 0; i < m_bars.size(); ++i) {
        const QRectF r = barRect(i);
        p.fillRect(r, QColor(0x3A, 0x7B, 0xD5));
        p.setPen(QColor(0x1E, 0x4E, 0x96));
        p.drawRect(r);
        p.setPen(Qt::black);
        if (showValues) {
            const double v = m_bars.at(i).value;
            // The label sits above a positive bar and below a negative one. Its box is a slot
            // wider than the bar so the text may overhang.
            const QRectF label = v >= 0 ? QRectF(r.left() - slot / 2, r.top() - fm.height() - 2, r.width() + slot, fm.height())
                                        : QRectF(r.left() - slot / 2, r.bottom() + 2, r.width() + slot, fm.height());
            p.drawText(label, Qt::AlignCenter, valueText(v));
        }
        if (i % every == 0) {
            // The name box may use the slots of the skipped names, up to 120 px, and is centred on
            // its bar. Eliding to twice that width with word wrap allows about two lines.
            const double w = std::min(slot * every, 120.0);
            const QRectF box(plot.left() + slot * i + slot / 2 - w / 2, plot.bottom() + 4, w, kBottom - 8);
            p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                       fm.elidedText(m_bars.at(i).label, Qt::ElideRight, int(w) * 2));
        }
    }
}

SummaryChartDialog::SummaryChartDialog(const QStringList& labels, const QList<std::pair<QString, QList<double>>>& series,
                                       QWidget* parent)
    : QDialog(parent), m_labels(labels), m_series(series)
{
    setObjectName(QStringLiteral("SummaryChartDialog"));
    setWindowTitle(QStringLiteral("汇总图形"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("统计项目"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const auto& s : m_series)
        ComboBox1->addItem(s.first);
    top->addWidget(ComboBox1);
    top->addStretch(1);
    v->addLayout(top);
    Chart1 = new SummaryChart(this);
    v->addWidget(Chart1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("BtnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    v->addLayout(bottom);
    // Connected before the index is set, so the change below draws the chart.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &SummaryChartDialog::showSeries);
    // The number of rows is what every summary has; show it first.
    ComboBox1->setCurrentIndex(std::max(0, ComboBox1->count() - 1));
    // setCurrentIndex emits nothing when the index does not change, for example with a single
    // series. So the chart is filled explicitly. With no series this passes -1 and clears the
    // chart.
    showSeries(ComboBox1->currentIndex());
    resize(820, 520);
}

void SummaryChartDialog::showSeries(int index)
{
    // An index out of range, including -1 from an empty combo, shows an empty chart with no title.
    if (index < 0 || index >= m_series.size()) {
        Chart1->setBars(QString(), {});
        return;
    }
    QList<SummaryChart::Bar> bars;
    const QList<double>& values = m_series.at(index).second;
    // Labels and values are paired by position, up to the shorter list.
    for (int i = 0; i < m_labels.size() && i < values.size(); ++i)
        bars.append({m_labels.at(i), values.at(i)});
    Chart1->setBars(m_series.at(index).first, bars);
}
