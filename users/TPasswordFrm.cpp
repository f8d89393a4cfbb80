/*
 * Builds and runs the change-password dialog: two coloured panels in a vertical layout, one with
 * the name box and three edits in a form, the other with the two buttons. Each show started by the
 * program refills the name list from LoginCheck::storedNames. Confirming trims and compares the
 * two new entries, checks the old password through LoginCheck::passwordMatches, then stores the
 * new one with LoginCheck::setPassword and writes a log entry. A DbError in any of these steps
 * shows an error and skips the steps after it.
 */
#include "TPasswordFrm.h"

#include "LoginCheck.h"
#include "app/TDM.h"
#include "db/DbError.h"
#include "app/host/AppHost.h"
#include "platform/WinColor.h"
#include "platform/ui/UiServices.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QFrame* makePanel(QWidget* parent, const char* name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, WinColor::toQColor(14456408));
    panel->setPalette(pal);
    return panel;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, bool hidden)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (hidden) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));   // '#'
    }
    return edit;
}

// Blanks and control characters at both ends go.
QString trimBlanks(const QString& text)
{
    // Every code unit at or below U+0020 counts as blank, so tabs, newlines and other control
    // characters are trimmed, while other Unicode spaces stay; for example, "  ab\t" becomes "ab".
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    // end > begin stops here, so an all-blank text gives an empty string.
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

TPasswordFrm::TPasswordFrm(AppHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("PasswordFrm"));
    setWindowTitle(QStringLiteral("修改密码"));
    setFixedSize(302, 259);

    RzPanel1 = makePanel(this, "RzPanel1");
    ComboBox1 = new QComboBox(RzPanel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Edit1 = makeEdit(RzPanel1, "Edit1", false);
    Edit2 = makeEdit(RzPanel1, "Edit2", true);
    Edit3 = makeEdit(RzPanel1, "Edit3", true);
    auto* form = new QFormLayout(RzPanel1);
    form->setContentsMargins(14, 16, 14, 12);
    form->setVerticalSpacing(12);
    form->addRow(QStringLiteral("用户名："), ComboBox1);
    form->addRow(QStringLiteral("旧密码："), Edit1);
    form->addRow(QStringLiteral("新密码："), Edit2);
    form->addRow(QStringLiteral("新密码验证："), Edit3);

    RzPanel2 = makePanel(this, "RzPanel2");
    RzBitBtn1 = new QPushButton(QStringLiteral("确定(&A)"), RzPanel2);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setAutoDefault(false);
    RzBitBtn2 = new QPushButton(QStringLiteral("关闭(&C)"), RzPanel2);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(RzPanel2);
    buttons->addStretch(1);
    buttons->addWidget(RzBitBtn1);
    buttons->addSpacing(12);
    buttons->addWidget(RzBitBtn2);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    // Stretch factor 1 gives any spare height to the form panel and keeps the button panel at its
    // natural height.
    column->addWidget(RzPanel1, 1);
    column->addWidget(RzPanel2);

    connect(RzBitBtn1, &QPushButton::clicked, this, &TPasswordFrm::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TPasswordFrm::RzBitBtn2Click);
}

TPasswordFrm::~TPasswordFrm() = default;

void TPasswordFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // As in the login dialog, only shows started by the program refill the list.
    if (!e->spontaneous())
        FormShow();
}

void TPasswordFrm::FormShow()
{
    ComboBox1->clear();
    try {
        ComboBox1->addItems(LoginCheck::storedNames(m_host.database().connectionName()));
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}

void TPasswordFrm::RzBitBtn1Click()
{
    // The trimmed text is written back into the boxes; the old password in Edit1 is not trimmed,
    // so it must be typed exactly.
    Edit2->setText(trimBlanks(Edit2->text()));
    Edit3->setText(trimBlanks(Edit3->text()));
    // On a mismatch, both new boxes are cleared and focus goes to the confirming box.
    if (Edit2->text() != Edit3->text()) {
        ui().message(this, QStringLiteral("您输入的验证密码不一致,请重新输入!"), QStringLiteral("警告"));
        Edit3->setFocus();
        Edit2->clear();
        Edit3->clear();
        return;
    }
    // The name is whatever the combo box shows or was typed; the update lowers both sides of the
    // name comparison.
    const QString name = ComboBox1->currentText();
    try {
        if (!LoginCheck::passwordMatches(m_host.database().connectionName(), name, Edit1->text())) {
            ui().message(this, QStringLiteral("您输入的旧密码不正确,请重新输入!"), QStringLiteral("警告"));
            Edit1->setFocus();
            Edit1->clear();
            return;
        }
        // Success is reported whenever setPassword throws no DbError; its row count is not read.
        LoginCheck::setPassword(m_host.database(), name, Edit2->text());
        ui().message(this, QStringLiteral("您的新密码修改成功！请您切记！"), QStringLiteral("警告"));
        // The log entry is written under the session's operator, not under the name whose password
        // changed.
        m_host.database().WriteLog(m_host.session().OperatorName, QStringLiteral("修改密码"), QString());
    } catch (const DbError& e) {
        // An error thrown after setPassword, such as from WriteLog, leaves the new password
        // stored.
        ui().error(this, e.message());
    }
}

void TPasswordFrm::RzBitBtn2Click()
{
    reject();
}
