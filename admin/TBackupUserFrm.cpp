/*
 * Builds a small dialog that asks for a user name, filled in with the given name, and a masked
 * password. OK accepts and Cancel rejects; the caller reads Edit1 and Edit2 after the dialog
 * returns.
 */
#include "TBackupUserFrm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TBackupUserFrm::TBackupUserFrm(const QString& user, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BackupUserFrm"));
    setWindowTitle(QStringLiteral("定时备份"));
    auto* note = new QLabel(QStringLiteral("定时备份在没有人登录本系统时运行，请输入它登录使用的用户和密码："), this);
    note->setWordWrap(true);
    Edit1 = new QLineEdit(user, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // Password echo only hides the typed characters; Edit2->text() still returns the plain
    // password to the caller.
    Edit2->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), Edit1);
    form->addRow(QStringLiteral("密   码："), Edit2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addWidget(note);
    v->addLayout(form);
    v->addWidget(buttons);
}
