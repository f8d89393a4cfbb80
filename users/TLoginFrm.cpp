/*
 * Builds and runs the login dialog: a frameless, fixed-size window with hand-placed labels, a name
 * combo box, a password box and two buttons over a painted background. A show started by the
 * program centres it, loads its texts from Option.ini, hides every right-gated toolbar command and
 * menu group of the host and fills the offered user names. BitBtn1Click asks LoginCheck::check; a
 * failure is logged and may disable the login button for a while, a success shows the granted
 * commands and groups, sets the operator and writes the login log before accepting. An event
 * filter on every child makes Return move on or log in.
 */
#include "TLoginFrm.h"

#include "LoginCheck.h"
#include "app/TDM.h"
#include "db/DbError.h"
#include "db/UserLogin.h"
#include "app/host/AppHost.h"
#include "app/host/ToolbarCommands.h"
#include "platform/IniFile.h"
#include "platform/ui/UiServices.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace {

QFont pixelFont(const QString& family, int pixels, bool bold = true)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The colour is set as WindowText on a copy of the label's palette, so only this label changes.
QLabel* makeLabel(QWidget* parent, const char* name, const QFont& font, const QColor& color, const QRect& geometry)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setGeometry(geometry);
    return l;
}

const QColor kNavy(0, 0, 128);

} // namespace

TLoginFrm::TLoginFrm(AppHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("LoginFrm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(718, 403);

    // The title spans the full dialog width of 718, so AlignCenter centres it on the window.
    Label1 = makeLabel(this, "Label1", pixelFont(QStringLiteral("黑体"), 48), Qt::red, QRect(0, 34, 718, 70));
    Label1->setAlignment(Qt::AlignCenter);

    const QFont captionFont = pixelFont(QStringLiteral("华文中宋"), 24);
    Label2 = makeLabel(this, "Label2", captionFont, kNavy, QRect(170, 142, 130, 34));
    Label2->setText(QStringLiteral("用户名："));
    Label3 = makeLabel(this, "Label3", captionFont, kNavy, QRect(170, 194, 130, 34));
    Label3->setText(QStringLiteral("密   码："));

    QFont boxFont;
    boxFont.setPixelSize(18);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // NoInsert keeps typed names out of the list; currentText still returns what was typed, and
    // that is the name the login uses.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setToolTip(QStringLiteral("初始用户名为admin"));
    ComboBox1->setFont(boxFont);
    ComboBox1->setGeometry(300, 142, 240, 34);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));   // '#'
    // Input methods are off here, so composed text never enters the password.
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit1->setToolTip(QStringLiteral("用户初始密码为空"));
    Edit1->setFont(boxFont);
    Edit1->setGeometry(300, 194, 240, 34);

    BitBtn1 = new QPushButton(QStringLiteral("登录"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(300, 250, 105, 36);
    // With auto-default off, Return does not click a button by itself; FormKeyPress decides what
    // Return does.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(435, 250, 105, 36);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TLoginFrm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TLoginFrm::BitBtn2Click);

    const QFont contactFont = pixelFont(QStringLiteral("华文中宋"), 14);
    Label4 = makeLabel(this, "Label4", contactFont, kNavy, QRect(24, 306, 500, 20));
    Label5 = makeLabel(this, "Label5", contactFont, kNavy, QRect(24, 328, 500, 20));
    Label6 = makeLabel(this, "Label6", contactFont, kNavy, QRect(24, 350, 500, 20));
    Label7 = makeLabel(this, "Label7", contactFont, kNavy, QRect(24, 372, 500, 20));

    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    // Key preview: the dialog sees every key before its controls do.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

TLoginFrm::~TLoginFrm() = default;

int TLoginFrm::showLogin(AppHost& host)
{
    // The dialog lives on the stack and is destroyed when showModal returns, so the result can
    // only be read from its return value.
    TLoginFrm dlg(host, host.hostWindow());
    return ui().showModal(&dlg);
}

void TLoginFrm::FormShow()
{
    IniFile ini(m_host.database().appFile(QStringLiteral("\\Option.ini")));
    Label1->setText(ini.readString(QStringLiteral("标题"), QStringLiteral("标题"), QStringLiteral("Tabulon平台")));
    Label4->setText(ini.readString(QStringLiteral("About"), QStringLiteral("Company"), QStringLiteral("Tabulon 数据管理平台")));
    // No default is given, so a missing URl entry leaves this line empty.
    Label5->setText(ini.readString(QStringLiteral("About"), QStringLiteral("URl")));
    Label6->setText(ini.readString(QStringLiteral("About"), QStringLiteral("Tel"), QStringLiteral("电话：")));
    Label7->setText(ini.readString(QStringLiteral("About"), QStringLiteral("Mobile"), QStringLiteral("手机：")));

    // Everything gated is hidden before any login, so after a failed or cancelled login nothing
    // gated stays visible; a later success shows only the granted items.
    for (const ToolbarCommand& c : toolbarCommands())
        if (!c.right.isEmpty())
            m_host.setCommandShown(c.objectName, false);
    for (const QString& group : m_host.menuGroupCaptions())
        m_host.setMenuGroupShown(group, false);

    ComboBox1->clear();
    // A database error leaves the list empty, but a name can still be typed.
    try {
        ComboBox1->addItems(LoginCheck::offeredNames(m_host.database().connectionName()));
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
    // Index -1 leaves the name box empty instead of preselecting the first user.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setFocus();
}

void TLoginFrm::BitBtn1Click()
{
    // click() already does nothing on a disabled button; this check also stops direct calls of the
    // slot during the wait.
    if (!BitBtn1->isEnabled())
        return;   // still waiting after failed logins
    const QString connection = m_host.database().connectionName();
    const QString name = ComboBox1->currentText();
    std::optional<LoginGrant> grant;
    try {
        grant = LoginCheck::check(m_host.database(), name, Edit1->text());
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    if (!grant) {
        // Each failure is logged by name and time (never the password), and
        // repeated failures make the next attempt wait.
        int wait = 0;
        try {
            UserLogin::logFailure(connection, name);
            // failuresInRow counts the failures in a row for this name, and delayMs turns that
            // count into milliseconds; if either throws, wait stays 0 and no delay applies.
            wait = UserLogin::delayMs(UserLogin::failuresInRow(connection, name));
        } catch (const DbError& e) {
            ui().error(this, e.message());
        }
        if (wait > 0) {
            BitBtn1->setEnabled(false);
            // The dialog is the timer's context, so the re-enable is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(wait, this, [this] { BitBtn1->setEnabled(true); });
        }
        QString text = QStringLiteral("您输入的用户名或密码不正确,请重新输入!");
        // Rounds up to whole seconds: a wait of 1500 gives (1500 + 999) / 1000 = 2, a wait of 1000
        // gives 1.
        if (wait > 0)
            text += QStringLiteral("\n\n登录失败的次数太多，请%1秒后再试。").arg((wait + 999) / 1000);
        ui().message(this, text, QStringLiteral("警告"));
        Edit1->setFocus();
        Edit1->clear();
        return;
    }

    // rights.value defaults to false, so a command whose column is missing from the grant stays
    // hidden.
    for (const ToolbarCommand& c : toolbarCommands())
        if (!c.right.isEmpty())
            m_host.setCommandShown(c.objectName, grant->rights.value(c.right, false));
    m_host.session().PreferredIme = grant->preferredIme;
    for (const QString& name : grant->groups)
        m_host.setMenuGroupShown(name, true);
    m_host.setOperator(grant->userName);
    // If the log write fails, the dialog stays open, though the commands, groups and operator are
    // already set.
    try {
        m_host.database().WriteLog(grant->userName, QStringLiteral("登录"), QString());
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return;
    }
    accept();
}

void TLoginFrm::BitBtn2Click()
{
    reject();
}

void TLoginFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore after minimising, so
    // centring and FormShow run only when the program shows the dialog.
    if (e->spontaneous())
        return;
    // Falls back to the primary screen when the widget has no screen yet; moving by the difference
    // of the centres puts the middle of the window at the middle of the available area.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TLoginFrm::paintEvent(QPaintEvent*)
{
    // The picture behind the controls: a sky gradient with a light band for the boxes.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs top to bottom over the full height; the light stop at 0.55 falls behind
    // the boxes.
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0.0, QColor(0xCF, 0xE6, 0xFA));
    sky.setColorAt(0.55, QColor(0xF4, 0xF9, 0xFE));
    sky.setColorAt(1.0, QColor(0xB9, 0xD5, 0xF0));
    p.fillRect(rect(), sky);
    QPainterPath wave;
    // The wave starts at 78% of the height on the left and ends at 74% on the right; closing along
    // the bottom edge fills the area beneath it with translucent white.
    wave.moveTo(0, height() * 0.78);
    wave.cubicTo(width() * 0.3, height() * 0.68, width() * 0.6, height() * 0.92, width(), height() * 0.74);
    wave.lineTo(width(), height());
    wave.lineTo(0, height());
    wave.closeSubpath();
    p.fillPath(wave, QColor(255, 255, 255, 110));
    p.setPen(QPen(QColor(0x6A, 0x9F, 0xD8), 2));
    p.setBrush(Qt::NoBrush);
    // Inset by one pixel so the 2-pixel pen lies inside the window.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

bool TLoginFrm::eventFilter(QObject* watched, QEvent* e)
{
    // Only key presses that FormKeyPress handles are eaten; every other event goes on to the
    // watched control.
    if (e->type() == QEvent::KeyPress && FormKeyPress(static_cast<QKeyEvent*>(e)))
        return true;
    return QDialog::eventFilter(watched, e);
}

bool TLoginFrm::FormKeyPress(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    // focusWidget is the dialog's focused child, whichever control the key was sent to.
    if (focusWidget() == Edit1)
        BitBtn1->click();
    else
        focusNextChild();
    // Return is consumed in both cases, so no control, the combo box included, handles it itself.
    return true;
}
