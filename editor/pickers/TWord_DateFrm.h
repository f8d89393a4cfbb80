#pragma once

#include <QDateTime>
#include <QDialog>

class QCalendarWidget;
class QKeyEvent;
class QLabel;
class QTimeEdit;
class QTimer;
class QToolButton;

// The date picker "选择时间日期": a calendar and a time of day. The opener sets
// StartText, shows it modally and reads Result: "yyyy-MM-dd HH:mm:ss" when the
// user chose, empty when the window was closed without choosing.
class TWord_DateFrm : public QDialog {
    Q_OBJECT
public:
    explicit TWord_DateFrm(QWidget* parent = nullptr);
    ~TWord_DateFrm() override;

    QString StartText;
    QString Result;

    // The format of Result.
    static QString formatResult(const QDate& date, const QTime& time);

    QCalendarWidget* MonthCalendar1 = nullptr;
    QTimeEdit* DateTimePicker1 = nullptr;
    QToolButton* RzToolButton1 = nullptr;   // 返回
    QToolButton* RzToolButton2 = nullptr;   // << one year back
    QToolButton* RzToolButton3 = nullptr;   // <  one month back
    QToolButton* RzToolButton4 = nullptr;   // >  one month forward
    QToolButton* RzToolButton5 = nullptr;   // >> one year forward
    QTimer* Timer1 = nullptr;

public slots:
    void FormShow();
    void RzToolButton1Click();
    void RzToolButton2Click();
    void RzToolButton3Click();
    void RzToolButton4Click();
    void RzToolButton5Click();
    void MonthCalendar1DblClick();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool FormKeyPress(QKeyEvent* e);
    void stepMonths(int months);
    void showMonthTitle();

    QLabel* m_monthTitle = nullptr;
    bool m_shown = false;
};
