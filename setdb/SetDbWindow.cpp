/*
 * Shows and edits the connection settings kept in one Para.wdv. The constructor fills the fields
 * from that file, or puts in a default SQLite file name when the file cannot be read.
 * backendChanged enables the server, user and password fields only for server backends. settings()
 * reads the widgets afresh on each call. testClicked tries those settings without saving, while
 * saveClicked writes the file, asks ConnectionTool to create the delivered database, and closes
 * the dialog only when both steps succeed.
 */
#include "SetDbWindow.h"

#include "ConnectionTool.h"
#include "db/ParaFile.h"
#include "platform/ui/UiServices.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SetDbWindow::SetDbWindow(const QString& paraPath, QWidget* parent) : QDialog(parent), m_paraPath(paraPath)
{
    setObjectName(QStringLiteral("SetDbWindow"));
    setWindowTitle(QStringLiteral("数据库连接设置"));
    auto* form = new QFormLayout;
    m_backend = new QComboBox(this);
    m_backend->setObjectName(QStringLiteral("Backend"));
    // Each item carries its Backend value as data, which both settings() and the prefill through
    // findData map back to the enum.
    m_backend->addItem(QStringLiteral("SQLite（本机数据库文件）"), int(Backend::Sqlite));
    m_backend->addItem(QStringLiteral("PostgreSQL 服务器"), int(Backend::Postgres));
    m_backend->addItem(QStringLiteral("SQL Server 服务器"), int(Backend::SqlServer));
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("Server"));
    m_database = new QLineEdit(this);
    m_database->setObjectName(QStringLiteral("Database"));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("User"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("数据库类型："), m_backend);
    form->addRow(QStringLiteral("服务器："), m_server);
    form->addRow(QStringLiteral("数据库："), m_database);
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("密码："), m_password);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    auto* test = buttons->addButton(QStringLiteral("测试连接"), QDialogButtonBox::ActionRole);
    test->setObjectName(QStringLiteral("TestButton"));
    auto* save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("SaveButton"));
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(test, &QPushButton::clicked, this, &SetDbWindow::testClicked);
    connect(save, &QPushButton::clicked, this, &SetDbWindow::saveClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_backend, &QComboBox::currentIndexChanged, this, &SetDbWindow::backendChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("连接参数保存在：%1").arg(QFileInfo(paraPath).absoluteFilePath()), this));
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(buttons);

    const ParaFile::ReadResult current = ParaFile::read(paraPath);
    if (current.status == ParaFile::Status::Ok) {
        const ConnectionSettings& s = current.settings;
        m_backend->setCurrentIndex(m_backend->findData(int(s.backend)));
        m_server->setText(s.server);
        m_database->setText(s.database);
        m_user->setText(s.user);
        m_password->setText(s.password);
    } else {
        // Any read status other than Ok gets this default file name, but only Unreadable also puts
        // a note in the status line saying that saving will replace the file.
        m_database->setText(QStringLiteral("tabulon.db"));
        if (current.status == ParaFile::Status::Unreadable)
            m_status->setText(QStringLiteral("现有的连接参数文件无法读取（%1），保存后将被替换。").arg(current.detail));
    }
    // The prefill's setCurrentIndex emits currentIndexChanged only when the index moves. SQLite is
    // the first item, so for it no signal fires, and the field states must be set explicitly here.
    backendChanged();
}

ConnectionSettings SetDbWindow::settings() const
{
    ConnectionSettings s;
    s.backend = Backend(m_backend->currentData().toInt());
    s.server = m_server->text().trimmed();
    s.database = m_database->text().trimmed();
    s.user = m_user->text().trimmed();
    // Only the password is left untrimmed, so spaces around it are kept.
    s.password = m_password->text();
    return s;
}

void SetDbWindow::backendChanged()
{
    // Disabled fields keep their text, and settings() still returns it, so switching to SQLite and
    // saving also writes the old server, user and password.
    const bool server = Backend(m_backend->currentData().toInt()) != Backend::Sqlite;
    m_server->setEnabled(server);
    m_user->setEnabled(server);
    m_password->setEnabled(server);
}

void SetDbWindow::testClicked()
{
    // The directory holding Para.wdv is the appDir given to the connector, as in saveClicked.
    const QString appDir = QFileInfo(m_paraPath).absolutePath();
    const QString failure = ConnectionTool::testConnection(settings(), appDir);
    m_status->setText(failure.isEmpty() ? QStringLiteral("连接成功。") : QStringLiteral("连接失败：") + failure);
}

void SetDbWindow::saveClicked()
{
    QString error;
    // Writing comes first: when it fails, nothing is created and the dialog stays open.
    if (!ParaFile::write(m_paraPath, settings(), &error)) {
        ui().message(this, QStringLiteral("连接参数没有保存：") + error, QStringLiteral("提示"), UiServices::Buttons::Ok,
                     UiServices::Icon::Warning);
        return;
    }
    const QString appDir = QFileInfo(m_paraPath).absolutePath();
    // A failure here leaves the new Para.wdv saved but keeps the dialog open, so the user can
    // correct the settings and save again.
    const QString created = ConnectionTool::createDeliveredDatabase(settings(), appDir);
    if (!created.isEmpty()) {
        ui().message(this, QStringLiteral("连接参数已保存，但数据库没有建立：") + created, QStringLiteral("提示"),
                     UiServices::Buttons::Ok, UiServices::Icon::Warning);
        return;
    }
    ui().message(this, QStringLiteral("连接参数已保存。"), QStringLiteral("提示"));
    // Only a full success closes the dialog as accepted.
    accept();
}
