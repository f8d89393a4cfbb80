#pragma once

#include <QDialog>

class AppHost;
class QLabel;
class QTimer;

// "关于": a borderless, rounded window that fades in with the system title,
// the machine's memory figures and the maker's lines. A click closes it; the
// mail and web lines open the mail program and the browser.
class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(AppHost& host, QWidget* parent = nullptr);

    // "可用内存为:2,096,620 KB" for the total physical memory in kilobytes.
    static QString memoryText(qint64 totalKb);
    // "系统资源为:45 %可用" for the percentage of memory in use.
    static QString loadText(int loadPercent);

    // Opacity in steps of 255, raised by the fade-in.
    int opacityLevel() const { return m_level; }
    bool isFading() const;

public slots:
    void Timer1Timer();
    void Label5Click();
    void Label11Click();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    AppHost& m_host;
    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label11;
    QTimer* Timer1;
    int m_level = 0;
};
