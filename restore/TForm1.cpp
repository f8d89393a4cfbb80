/*
 * A fixed-size dialog that restores the main program's database from a backup file the user picks.
 * FormShow reads the main program's Para.wdv, keeps its connection settings and opens a login-only
 * connection named kConnection. BitBtn2Click then asks for confirmation, checks the maintainer's
 * login, takes a safety backup, runs the engine's restore and logs it through logRestore on a
 * fresh connection. m_connected, m_maintainer and m_restored carry state between these steps, and
 * done() starts the main program after a successful restore when m_startMain is set.
 */
#include "TForm1.h"

#include "db/DbConnector.h"
#include "db/DbError.h"
#include "db/OperationLog.h"
#include "db/ParaFile.h"
#include "db/UserLogin.h"
#include "db/journal/UndoJournal.h"
#include "db/maintenance/PreRestoreBackup.h"
#include "tabledesign/DeliveredDatabase.h"
#include "TRestoreLoginFrm.h"
#include "platform/AppPaths.h"
#include "platform/Shell.h"
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The one connection name this window opens, closes and reopens; every database call here goes
// through it.
const QString kConnection = QStringLiteral("Restore");
const QString kSlogan = QStringLiteral("真诚 共赢 创新 精业");
// The slogan is toggled every 500 ms, so it shows for half a second in each second.
constexpr int kBlinkMs = 500;

// Para.wdv of the main program in the parent directory, or the user's copy when
// that directory cannot be written.
QString paraFile(const QString& programDir)
{
    // The main program sits one level up, e.g. a programDir of "/opt/app/restore" gives
    // "/opt/app".
    const QString mainProgramDir = QDir::cleanPath(programDir + QStringLiteral("/.."));
    return AppPaths::SettingsLocation::of(mainProgramDir).find(QStringLiteral("\\Para.wdv"));
}
}

TForm1::TForm1(const QString& programDir, QWidget* parent) : QDialog(parent), m_programDir(programDir)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("数据库恢复"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);

    auto* group = new QGroupBox(QStringLiteral("恢复路径"), this);
    Edit1 = new QLineEdit(group);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto* browse = new QPushButton(QStringLiteral("..."), group);
    browse->setObjectName(QStringLiteral("BitBtn3"));
    browse->setFixedWidth(32);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("数据恢复路径："), group));
    pathRow->addWidget(Edit1, 1);
    pathRow->addWidget(browse);
    auto* notes = new QVBoxLayout(group);
    notes->addLayout(pathRow);
    const QStringList texts{QStringLiteral("1、你将以以前时间备份的数据覆盖现在的数据；"),
                            QStringLiteral("2、恢复原来的数据后，现在的数据将丢失，因此建议你先备份当前数据。"),
                            QStringLiteral("3、在数据库文件恢复时，请检查主程序文件及各个客户端软件是否关闭。")};
    for (int i = 0; i < texts.size(); ++i) {
        auto* l = new QLabel(texts[i], group);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        notes->addWidget(l);
    }
    // What the engine's restore does besides, once the engine is known.
    Label4 = new QLabel(group);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setWordWrap(true);
    Label4->hide();
    notes->addWidget(Label4);
    PB1 = new QProgressBar(this);
    PB1->setObjectName(QStringLiteral("PB1"));
    PB1->setRange(1, 100);
    PB1->setValue(1);
    auto* restoreButton = new QPushButton(QStringLiteral("还原(&U)"), this);
    restoreButton->setObjectName(QStringLiteral("BitBtn2"));
    restoreButton->setDefault(true);
    // Kept so the failed-login delay can disable it and BitBtn2Click can tell that the delay is
    // still running.
    BitBtn2 = restoreButton;
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&C)"), this);
    closeButton->setObjectName(QStringLiteral("BitBtn1"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(restoreButton);
    buttons->addWidget(closeButton);

    auto* status = new QStatusBar(this);
    RzMarqueeStatus1 = new QLabel(kSlogan, status);
    RzMarqueeStatus1->setObjectName(QStringLiteral("RzMarqueeStatus1"));
    RzMarqueeStatus1->setStyleSheet(QStringLiteral("color: #FF8040; font-weight: bold;"));
    RzMarqueeStatus1->setMinimumWidth(RzMarqueeStatus1->sizeHint().width());
    // The slogan blinks: shown and hidden in turn.
    auto* blink = new QTimer(this);
    blink->setObjectName(QStringLiteral("BlinkTimer"));
    connect(blink, &QTimer::timeout, this, [this] {
        // An empty text marks the hidden half of the blink, so the next tick puts the slogan back.
        RzMarqueeStatus1->setText(RzMarqueeStatus1->text().isEmpty() ? kSlogan : QString());
    });
    blink->start(kBlinkMs);
    RzFieldStatus1 = new QLabel(status);
    RzFieldStatus1->setObjectName(QStringLiteral("RzFieldStatus1"));
    status->addWidget(RzMarqueeStatus1);
    status->addWidget(RzFieldStatus1, 1);
    status->setSizeGripEnabled(false);

    auto* v = new QVBoxLayout(this);
    v->addWidget(group);
    v->addWidget(PB1);
    v->addLayout(buttons);
    v->addWidget(status);

    connect(browse, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(restoreButton, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    // Close rejects the dialog, which goes through done() like any other way of closing.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

TForm1::~TForm1()
{
    // Presence is withdrawn only when the connection opened, as only then was it announced; the
    // connection is closed either way.
    if (m_connected)
        DatabaseMaintenance::forBackend(m_settings.backend)->withdrawPresence(kConnection);
    DbConnector::close(kConnection);
}

QString TForm1::statusText() const
{
    return RzFieldStatus1->text();
}

// Returns false only when the settings file is missing, telling the caller the window cannot run;
// an unreadable file keeps the window open, but no connection is opened.
bool TForm1::FormShow()
{
    const ParaFile::ReadResult r = ParaFile::read(paraFile(m_programDir));
    if (r.status == ParaFile::Status::Missing) {
        ui().message(this, QStringLiteral("数据配置文件没有找到,系统初始化失败！"), QStringLiteral("严重错误！"));
        return false;
    }
    if (r.status != ParaFile::Status::Ok) {
        ui().error(this, r.detail);
        return true;   // the window stays, without a connection
    }
    m_settings = r.settings;
    const QString note = DatabaseMaintenance::forBackend(m_settings.backend)->restoreNote();
    Label4->setText(note);
    // An empty engine note keeps Label4 hidden.
    Label4->setVisible(!note.isEmpty());
    connectDatabase();
    return true;
}

void TForm1::connectDatabase()
{
    const QString appDir = QFileInfo(paraFile(m_programDir)).absolutePath();
    // The restore replaces the database, so a database unfit for the program
    // (a collation without Chinese) may still be restored from a sound backup.
    const DbConnector::Result r = DbConnector::open(m_settings, appDir, kConnection, DbConnector::Checks::LoginOnly);
    // Decides later whether the login check, the safety backup and the restore itself can run.
    m_connected = r.ok;
    if (r.ok) {
        try {
            DatabaseMaintenance::forBackend(m_settings.backend)->announcePresence(kConnection);
        } catch (const DbError&) {
            // Only a restore from the command line misses it.
        }
        RzFieldStatus1->setText(QStringLiteral("数据库服务器连接成功！"));
        return;
    }
    RzFieldStatus1->setText(QStringLiteral("没有找到你所指定的数据库服务器！"));
    ui().message(this, QStringLiteral("数据库服务器连接失败,请与管理员联系!"), QStringLiteral("提示"));
}

QString TForm1::fileArgument(const QStringList& arguments)
{
    // Only the first "--file" counts, e.g. {"--file", "a.bak"} gives "a.bak"; a trailing "--file"
    // without a value gives an empty text through value().
    const int at = arguments.indexOf(QStringLiteral("--file"));
    return at >= 0 ? arguments.value(at + 1) : QString();
}

void TForm1::setRestoreFile(const QString& file)
{
    Edit1->setText(file);
}

QString TForm1::mainProgramDir() const
{
    return QDir::cleanPath(m_programDir + QStringLiteral("/.."));
}

QString TForm1::logRestore(const QString& file, const QString& safetyBackup)
{
    // The restore may leave this connection elsewhere (SQL Server restores
    // from master): a new one reads the restored database.
    // Its checks are the program's: a database unfit for the program's texts gets no log row.
    const QString appDir = QFileInfo(paraFile(m_programDir)).absolutePath();
    // Closed first, so the open below gets a fresh connection under the same name.
    DbConnector::close(kConnection);
    const DbConnector::Result r = DbConnector::open(m_settings, appDir, kConnection);
    if (!r.ok) {
        // The window keeps a connection for another restore.
        m_connected = DbConnector::open(m_settings, appDir, kConnection, DbConnector::Checks::LoginOnly).ok;
        // Each returned text starts with a newline because BitBtn2Click appends it to its success
        // message; an empty text means every log step was written.
        return QStringLiteral("\n没有写入操作日志：") + r.errors.join('\n');
    }
    m_connected = true;
    try {
        OperationLog::write(kConnection, QString(), QStringLiteral("数据恢复"), file);
    } catch (const DbError& e) {
        return QStringLiteral("\n没有写入操作日志：") + e.message();
    }
    // Without a safety backup there is nothing to undo from, so no journal step is written.
    if (safetyBackup.isEmpty())
        return {};
    // The restored database's journal names the backup that takes the restore back;
    // a backup of an earlier version gets the journal as the program's start-up makes it.
    try {
        const std::unique_ptr<SqlDialect> dialect = makeDialect(m_settings.backend);
        DeliveredDatabase::ensureUndoJournal(kConnection, *dialect);
        UndoJournal::recordRestore(kConnection, m_maintainer, safetyBackup);
    } catch (const DbError& e) {
        return QStringLiteral("\n没有写入撤销日志：") + e.message();
    }
    return {};
}

bool TForm1::backUpBeforeRestore(QString& file)
{
    RzFieldStatus1->setText(QStringLiteral("正在备份现在的数据库，请稍后。。。"));
    PB1->setValue(5);
    // The status and bar are painted before the backup blocks the event loop; user input is held
    // back meanwhile, so no second click is handled.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        // file receives the safety backup's path, which BitBtn2Click passes on to logRestore.
        file = PreRestoreBackup::take(kConnection, m_settings.backend, m_settings.database, mainProgramDir());
    } catch (const DbError& e) {
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    if (failure.isEmpty())
        return true;
    // A failed backup leaves file empty, so later steps write no undo journal and name no backup
    // path.
    file.clear();
    RzFieldStatus1->setText(QStringLiteral("现在的数据库没有备份成功！"));
    PB1->setValue(1);
    // Returns true after a backup and also when the user accepts restoring without one; only
    // Cancel stops the restore.
    if (ui().message(this,
                     QStringLiteral("还原前没有能备份现在的数据库：\n%1\n\n不备份就还原，以后将没有办法回到现在的数据。"
                                    "您确定还要还原吗？")
                         .arg(failure),
                     QStringLiteral("提示!"), UiServices::Buttons::OkCancel, UiServices::Icon::Warning)
        == UiServices::Answer::Ok)
        return true;
    RzFieldStatus1->setText(QStringLiteral("没有还原数据库。"));
    return false;
}

bool TForm1::maintainerLoggedIn()
{
    TRestoreLoginFrm dlg(this);
    if (ui().showModal(&dlg) != QDialog::Accepted)
        return false;
    UserLogin::RestoreRight right = UserLogin::RestoreRight::Refused;
    try {
        right = UserLogin::mayRestore(kConnection, dlg.userName(), dlg.password());
        // The user name is kept for the undo journal whenever the check ran, before its answer is
        // looked at.
        m_maintainer = dlg.userName();
    } catch (const DbError& e) {
        ui().message(this, QStringLiteral("数据库没有还原成功！") + QStringLiteral("\n\n") + QStringLiteral("无法核对用户：") + e.message(),
                     QStringLiteral("提示"));
        return false;
    }
    if (right == UserLogin::RestoreRight::Granted)
        return true;
    if (right == UserLogin::RestoreRight::NotPermitted) {
        ui().message(this, QStringLiteral("您没有恢复数据库的权限，请用有系统维护权限的用户登录！"), QStringLiteral("警告"));
        return false;
    }
    // As at the main program's login: logged by name and time, and repeated failures wait.
    int wait = 0;
    try {
        UserLogin::logFailure(kConnection, dlg.userName());
        wait = UserLogin::delayMs(UserLogin::failuresInRow(kConnection, dlg.userName()));
    } catch (const DbError&) {
        // A database that cannot take the log row still refused the login.
    }
    // A positive delay disables the restore button for that many milliseconds; the timer's context
    // is this window, so the re-enabling call does not run after the window is gone.
    if (wait > 0) {
        BitBtn2->setEnabled(false);
        QTimer::singleShot(wait, this, [this] { BitBtn2->setEnabled(true); });
    }
    ui().message(this, QStringLiteral("您输入的用户名或密码不正确,请重新输入!"), QStringLiteral("警告"));
    return false;
}

void TForm1::BitBtn3Click()
{
    const QString file = ui().openFileName(this, QStringLiteral("打开"), QString(), QStringLiteral("*.bak;;*"));
    if (!file.isEmpty())
        Edit1->setText(file);
}

void TForm1::BitBtn2Click()
{
    if (!BitBtn2->isEnabled())
        return;   // still waiting after failed logins
    // The trimmed path is written back, so the field, the restore and the log all use the same
    // text.
    Edit1->setText(Edit1->text().trimmed());
    if (Edit1->text().isEmpty()) {
        ui().message(this, QStringLiteral("您没有输入文件名称！"), QStringLiteral("提示！"));
        return;
    }
    if (ui().message(this, QStringLiteral("还原数据库将覆盖现在的数据库所有内容,您确定要还原备份数据库吗？"),
                     QStringLiteral("提示!"), UiServices::Buttons::OkCancel, UiServices::Icon::Information)
        != UiServices::Answer::Ok)
        return;
    // Without a connection the login and the safety backup are skipped; the restore below then
    // fails with a no-connection error on the same path as any other failure.
    if (m_connected && !maintainerLoggedIn())
        return;
    // The database about to be replaced is backed up first, so that the restore can be undone.
    QString safetyBackup;
    if (m_connected && !backUpBeforeRestore(safetyBackup))
        return;
    RzFieldStatus1->setText(QStringLiteral("正在还原数据库，请稍后。。。"));
    PB1->setValue(10);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        if (!m_connected)
            throw DbError(QStringLiteral("没有数据库连接"));
        DatabaseMaintenance::forBackend(m_settings.backend)->restore(kConnection, m_settings.database, Edit1->text());
    } catch (const DbError& e) {
        failure = e.message();
    }
    // The wait cursor is taken back before any message box, so the box does not show it.
    QApplication::restoreOverrideCursor();
    if (failure.isEmpty()) {
        PB1->setValue(80);
        // The restored database records that it was restored, and from which file.
        QString notLogged = logRestore(Edit1->text(), safetyBackup);
        // Without its journal step the restore is undone by hand, from this file.
        if (!notLogged.isEmpty() && !safetyBackup.isEmpty())
            notLogged += QStringLiteral("\n还原前的数据库备份在“%1”。").arg(safetyBackup);
        RzFieldStatus1->setText(QStringLiteral("数据库还原成功！"));
        PB1->setValue(100);
        // Lets done() start the main program after this window closes.
        m_restored = true;
        ui().message(this, QStringLiteral("数据库还原成功！") + notLogged, QStringLiteral("提示"));
        return;
    }
    RzFieldStatus1->setText(QStringLiteral("数据库没有还原成功！"));
    // The minimum is lowered first: QProgressBar ignores a value outside its range, so setValue(0)
    // alone would keep the old value.
    PB1->setMinimum(0);
    PB1->setValue(0);
    ui().message(this, QStringLiteral("数据库没有还原成功！") + QStringLiteral("\n\n") + failure, QStringLiteral("提示"));
}

QString TForm1::mainProgram() const
{
    return AppPaths::join(mainProgramDir(), QStringLiteral("\\tabulon"));
}

void TForm1::done(int result)
{
    // m_closed makes the start happen once even if done() is reached again; it needs both
    // m_startMain and a successful restore.
    if (!m_closed && m_startMain && m_restored) {
        m_closed = true;
        // A failed start is only reported; the dialog still closes with its result.
        if (!Shell::instance().startProgram(mainProgram(), {}))
            ui().message(this, QStringLiteral("数据库已经还原，但是主程序“%1”没有启动，请您自己启动它。").arg(mainProgram()),
                         QStringLiteral("提示"));
    }
    QDialog::done(result);
}
