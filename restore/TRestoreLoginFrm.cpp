/*
 * Builds the login dialog shown before a restore: a note, name and password fields, and OK and
 * Cancel buttons that accept or reject it. The caller runs it modally and, after acceptance, reads
 * userName and password. Both return the fields' text exactly as typed, without trimming, and
 * nothing here checks them.
 */
#include "TRestoreLoginFrm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRestoreLoginFrm::TRestoreLoginFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RestoreLoginFrm"));
    setWindowTitle(QStringLiteral("用户登录"));
    auto* note = new QLabel(QStringLiteral("还原数据库需要有系统维护权限的用户登录。"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    // Input methods are turned off for the password, so keystrokes go straight into the field
    // instead of through a composition window.
    Edit2->setAttribute(Qt::WA_InputMethodEnabled, false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), Edit1);
    form->addRow(QStringLiteral("密   码："), Edit2);
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* v = new QVBoxLayout(this);
    v->addWidget(note);
    v->addLayout(form);
    v->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

QString TRestoreLoginFrm::userName() const
{
    return Edit1->text();
}

QString TRestoreLoginFrm::password() const
{
    return Edit2->text();
}
