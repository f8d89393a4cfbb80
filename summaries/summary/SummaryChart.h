#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;

// A bar chart painted with QPainter: one bar per group, its height the
// group's value, a value axis with round steps and the groups' names below.
class SummaryChart : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QString label;
        double value = 0;
    };

    explicit SummaryChart(QWidget* parent = nullptr);

    void setBars(const QString& title, const QList<Bar>& bars);
    const QList<Bar>& bars() const { return m_bars; }
    QString title() const { return m_title; }

    // Where bar i is drawn at the widget's present size.
    QRectF barRect(int i) const;
    // The values marked on the value axis. Where every bar is a whole number
    // (a count) the marks are whole numbers too.
    QList<double> ticks() const;

    QSize sizeHint() const override { return {760, 420}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    struct Scale {
        double low = 0, high = 1, step = 1;
    };
    QRectF plotArea() const;
    Scale scale() const;
    double yOf(double value, const QRectF& plot, const Scale& s) const;

    QString m_title;
    QList<Bar> m_bars;
};

// The chart window of the summary: the result's groups as bars of one of its
// number columns, chosen in ComboBox1.
class SummaryChartDialog : public QDialog {
    Q_OBJECT
public:
    // labels: one per group; series: per number column, one value per group.
    SummaryChartDialog(const QStringList& labels, const QList<std::pair<QString, QList<double>>>& series,
                       QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;
    SummaryChart* Chart1 = nullptr;

private:
    void showSeries(int index);

    QStringList m_labels;
    QList<std::pair<QString, QList<double>>> m_series;
};
