/*
 * Builds the borderless about dialog. The title comes from Option.ini in the application folder,
 * the memory lines from MemoryStatus, and two link labels open through the desktop. The window
 * starts fully transparent. showEvent centres it, clips it to a rounded shape and starts Timer1,
 * and each tick raises m_level by 5 until it reaches 250 of 255. A left click on the dialog stops
 * the fade and rejects it. The event filter turns left clicks on the mail and web labels into
 * Label5Click and Label11Click instead.
 */
#include "TAboutFrm.h"

#include "app/TDM.h"
#include "app/host/AppHost.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "platform/WinColor.h"
#include "platform/desktop/MemoryStatus.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// A link line opened with the desktop's default program for it.
void openLink(const QString& text)
{
    // Trimming drops stray spaces first. fromUserInput keeps a text that has a scheme, such as
    // MailTo:, as a URL of that scheme.
    Shell::instance().openDocument(QUrl::fromUserInput(text.trimmed()).toString());
}

} // namespace

TAboutFrm::TAboutFrm(AppHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(600, 438);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WinColor::toQColor(14456408));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    // The window stays invisible until the first tick, so it never appears at full strength before
    // the fade.
    setWindowOpacity(0.0);

    const IniFile ini(m_host.database().appFile(QStringLiteral("\\Option.ini")));
    Label1 = label(QStringLiteral("Label1"), ini.readString(QStringLiteral("标题"), QStringLiteral("标题"), QStringLiteral("Tabulon平台")), this);
    Label1->setAlignment(Qt::AlignCenter);
    QFont titleFont = Label1->font();
    titleFont.setPointSize(titleFont.pointSize() + 10);
    titleFont.setBold(true);
    Label1->setFont(titleFont);

    const MemoryStatus memory = MemoryStatus::read();
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("MailTo:") + TDM::supportEmail(), this);
    Label11 = label(QStringLiteral("Label11"), QStringLiteral("http://www.tabulon.example.com"), this);
    for (QLabel* link : {Label5, Label11}) {
        link->setCursor(Qt::PointingHandCursor);
        // The dialog filters the two labels' events so that a left press on a link opens it.
        // Without the filter, the press would reach the dialog's mousePressEvent and close it.
        link->installEventFilter(this);
    }

    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(label(QStringLiteral("Label2"), QStringLiteral("C/S（服务器/客户端）网络结构"), this));
    lines->addWidget(label(QStringLiteral("Label3"), QStringLiteral("制作：Tabulon 软件工作室"), this));
    lines->addWidget(label(QStringLiteral("Label4"), QStringLiteral("地址：北京市海淀区示例路 1 号"), this));
    lines->addWidget(label(QStringLiteral("Label6"), QStringLiteral("电话：010-00000000    传真：010-00000001"), this));
    lines->addWidget(label(QStringLiteral("Label7"), QStringLiteral("手机：13800000000    邮编：100000"), this));
    lines->addWidget(label(QStringLiteral("Label12"), QStringLiteral("QQ：10000000    QQ：10000001"), this));
    lines->addWidget(Label5);
    lines->addWidget(Label11);
    lines->addWidget(label(QStringLiteral("Label9"), QStringLiteral("------------------------------------"), this));
    lines->addWidget(label(QStringLiteral("Label8"), memoryText(memory.totalKb), this));
    lines->addWidget(label(QStringLiteral("Label10"), loadText(memory.loadPercent()), this));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(40, 30, 40, 30);
    v->addWidget(Label1);
    v->addSpacing(20);
    v->addLayout(lines);
    v->addStretch(1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // At 66 ms per tick and 5 levels per tick, the fade takes 50 ticks, about 3.3 s, to reach
    // level 250.
    Timer1->setInterval(66);
    connect(Timer1, &QTimer::timeout, this, &TAboutFrm::Timer1Timer);
}

QString TAboutFrm::memoryText(qint64 totalKb)
{
    // The format "#,###" KB": thousands separated by commas, no digits for zero.
    QString digits = totalKb > 0 ? QString::number(totalKb) : QString();
    // Commas go in from the right every three digits. 2096620 has 7 digits, so inserting at 4 and
    // then at 1 gives 2,096,620. The loop stops before index 0, so no leading comma appears. A
    // total of 0 or less gives empty digits and just " KB".
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, ',');
    return QStringLiteral("可用内存为:") + digits + QStringLiteral(" KB");
}

QString TAboutFrm::loadText(int loadPercent)
{
    // %% gives a literal percent sign, so 45 becomes 系统资源为:45 %可用.
    return QStringLiteral("系统资源为:") + QString::asprintf("%d %%", loadPercent) + QStringLiteral("可用");
}

bool TAboutFrm::isFading() const
{
    return Timer1->isActive();
}

void TAboutFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The dialog is centred on the available area of its screen, but only when it has a screen.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 15, 15);   // corner ellipses of 30 by 30
    // The mask needs the final fixed size, so it is built at show time. Pixels outside the rounded
    // polygon are neither drawn nor clicked.
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    Timer1->start();
}

void TAboutFrm::hideEvent(QHideEvent* e)
{
    // Stopping on hide keeps the ticks from changing the opacity of a hidden window.
    Timer1->stop();
    QDialog::hideEvent(e);
}

void TAboutFrm::Timer1Timer()
{
    m_level += 5;
    // The level is clamped to 255 before dividing, so the opacity stays within 0 to 1. At level
    // 250 it is about 0.98, and the timer stops there.
    setWindowOpacity(qMin(m_level, 255) / 255.0);
    if (m_level >= 250)
        Timer1->stop();
}

void TAboutFrm::mousePressEvent(QMouseEvent* e)
{
    // A left press anywhere outside the two links closes the dialog as rejected. Other buttons go
    // on to QDialog.
    if (e->button() == Qt::LeftButton) {
        Timer1->stop();
        reject();
        return;
    }
    QDialog::mousePressEvent(e);
}

bool TAboutFrm::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true consumes the press, so the label's parent never sees it.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == Label5) {
            Label5Click();
            return true;
        }
        if (watched == Label11) {
            Label11Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TAboutFrm::Label5Click()
{
    openLink(Label5->text());
}

void TAboutFrm::Label11Click()
{
    openLink(Label11->text());
}
