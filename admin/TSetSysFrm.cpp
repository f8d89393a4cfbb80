/*
 * Edits the system settings kept in the application's Option.ini, along with the auto-start entry,
 * the scheduled backup timer and the password storage policy. The constructor builds one tab,
 * fills every control through loadSettings and records snapshot() as m_loaded. done compares a
 * fresh snapshot with m_loaded to decide whether to ask before a close without saving.
 * saveSettings checks the backup fields and makes sure a backup login is stored. It then writes
 * the auto-start entry and every key, and flushes the file. Only after that does it apply the
 * backup timer and write the log. Colours travel as integers in each edit's "winColor" property
 * and are shown through style sheets.
 */
#include "TSetSysFrm.h"

#include "BackupSchedule.h"
#include "ClickEdit.h"
#include "TBackupUserFrm.h"
#include "app/TDM.h"
#include "db/DbError.h"
#include "app/host/AppHost.h"
#include "db/PasswordPolicy.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/WinColor.h"
#include "platform/desktop/AutoStartEntry.h"
#include "platform/TextUtil.h"
#include "platform/ui/UiServices.h"
#include "users/LoginCheck.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kPictureFilter = QStringLiteral(
    "All (*.gif *.jpg *.jpeg *.bmp *.ico *.emf *.wmf);;GIF Image (*.gif);;JPEG Image File (*.jpg);;"
    "JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;Icons (*.ico);;Enhanced Metafiles (*.emf);;Metafiles (*.wmf)");

// The dialog's own default background colour (the main window's is 16579836).
constexpr int kDialogBackdropColor = 15513994;

// These edits open choosers when clicked. The read-only ones change only through those choosers,
// and the hand cursor marks them as clickable.
ClickEdit* clickEdit(const QString& name, QWidget* parent, bool readOnly)
{
    auto* e = new ClickEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    e->setCursor(Qt::PointingHandCursor);
    return e;
}

} // namespace

TSetSysFrm::TSetSysFrm(AppHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("SetSysFrm"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* page = new QWidget(PageControl1);
    page->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(page, QStringLiteral("系统设置"));

    LabeledEdit1 = new QLineEdit(page);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    CB1 = new QCheckBox(QStringLiteral("开机自动运行"), page);
    CB1->setObjectName(QStringLiteral("CB1"));
    Edit1 = clickEdit(QStringLiteral("Edit1"), page, false);
    Edit1->setToolTip(QStringLiteral("单击我进行设置"));
    CB3 = new QCheckBox(QStringLiteral("不使用背景图片，使用背景颜色。"), page);
    CB3->setObjectName(QStringLiteral("CB3"));
    Edit2 = clickEdit(QStringLiteral("Edit2"), page, true);
    Edit3 = clickEdit(QStringLiteral("Edit3"), page, true);
    Edit3->setText(QStringLiteral("示范字体"));
    Edit4 = clickEdit(QStringLiteral("Edit4"), page, true);
    Edit5 = clickEdit(QStringLiteral("Edit5"), page, true);
    TP1 = new QTimeEdit(page);
    TP1->setObjectName(QStringLiteral("TP1"));
    TP1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    CB2 = new QCheckBox(QStringLiteral("定时关机时间"), page);
    CB2->setObjectName(QStringLiteral("CB2"));
    Edit6 = new QLineEdit(page);
    Edit6->setObjectName(QStringLiteral("Edit6"));
    CB4 = new QCheckBox(QStringLiteral("每日定时备份"), page);
    CB4->setObjectName(QStringLiteral("CB4"));
    TP2 = new QTimeEdit(page);
    TP2->setObjectName(QStringLiteral("TP2"));
    TP2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Edit7 = new QLineEdit(page);
    Edit7->setObjectName(QStringLiteral("Edit7"));
    Edit7->setPlaceholderText(QStringLiteral("备份文件存放的目录"));
    SpinEdit1 = new QSpinBox(page);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // Backup retention runs from 1 to 3650 days; the spin box clamps any value outside that range.
    SpinEdit1->setRange(1, 3650);
    SpinEdit1->setSuffix(QStringLiteral(" 天"));
    CB5 = new QCheckBox(QStringLiteral("全局热键（其他程序的窗口在前时也响应F1、Ctrl+S等快捷键）"), page);
    CB5->setObjectName(QStringLiteral("CB5"));
    CB5->setToolTip(QStringLiteral("打开后，这些按键将不再传给其他程序；重新启动本系统后生效。"));
    CB6 = new QCheckBox(QStringLiteral("用户密码按旧格式（MD5）保存，旧版客户端也能登录"), page);
    CB6->setObjectName(QStringLiteral("CB6"));
    CB6->setToolTip(QStringLiteral("不选时，用户密码加盐后慢速散列保存（Argon2id），各用户下次登录时改存新格式"));

    auto* grid = new QGridLayout(page);
    int row = 0;
    // Puts a caption in column 0 and its control in column 1 of the current row, then moves to the
    // next row. The rows in between use the same counter through row++.
    auto labelled = [&](const QString& text, QWidget* control) {
        auto* label = new QLabel(text, page);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    };
    labelled(QStringLiteral("系统标题设置为        "), LabeledEdit1);
    grid->addWidget(CB1, row++, 1);
    auto* pictureLabel = new QLabel(
        QStringLiteral("背景图片路径，背景图片的像素大小取决与屏幕尺寸大小                           "), page);
    grid->addWidget(pictureLabel, row++, 0, 1, 2);
    grid->addWidget(Edit1, row++, 0, 1, 2);
    grid->addWidget(CB3, row++, 1);
    labelled(QStringLiteral("窗体背景颜色            "), Edit2);
    labelled(QStringLiteral("字体类型        "), Edit3);
    labelled(QStringLiteral("工具栏起始颜色            "), Edit4);
    labelled(QStringLiteral("工具栏终止颜色            "), Edit5);
    grid->addWidget(CB2, row, 0);
    grid->addWidget(TP1, row++, 1);
    auto* rowsLabel = new QLabel(QStringLiteral("打开窗体时，系统自动显示最近数据记录的个数                       "), page);
    grid->addWidget(rowsLabel, row++, 0, 1, 2);
    grid->addWidget(Edit6, row++, 0, 1, 2);

    auto* backupBox = new QGroupBox(QStringLiteral("定时备份"), page);
    backupBox->setObjectName(QStringLiteral("GroupBox1"));
    auto* backupGrid = new QGridLayout(backupBox);
    backupGrid->addWidget(CB4, 0, 0);
    backupGrid->addWidget(TP2, 0, 1);
    backupGrid->addWidget(new QLabel(QStringLiteral("备份目录"), backupBox), 1, 0);
    backupGrid->addWidget(Edit7, 1, 1);
    backupGrid->addWidget(new QLabel(QStringLiteral("备份保留天数"), backupBox), 2, 0);
    backupGrid->addWidget(SpinEdit1, 2, 1);
    auto* backupNote = new QLabel(QStringLiteral("每次备份写完后读回检查，检查通过才删除过期的备份；备份失败时下次启动本系统会提示。"
                                                 "定时关机打开时，关机前也先备份。"),
                                  backupBox);
    backupNote->setWordWrap(true);
    backupGrid->addWidget(backupNote, 3, 0, 1, 2);
    grid->addWidget(backupBox, row++, 0, 1, 2);
    grid->addWidget(CB5, row++, 0, 1, 2);
    grid->addWidget(CB6, row++, 0, 1, 2);
    // The row after the last one takes the spare height, so the controls stay packed at the top.
    grid->setRowStretch(row, 1);

    auto* v = new QVBoxLayout(this);
    v->addWidget(PageControl1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setToolTip(QStringLiteral("保存系统参数并关闭"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setToolTip(QStringLiteral("不保存，关闭"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel sets m_discard, so done closes without asking even when values changed. Escape and
    // the window's close button reach done without the flag and get the save question.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_discard = true;
        reject();
    });
    v->addWidget(buttons);

    connect(Edit1, &ClickEdit::clicked, this, &TSetSysFrm::Edit1Click);
    connect(Edit2, &ClickEdit::clicked, this, &TSetSysFrm::Edit2Click);
    connect(Edit3, &ClickEdit::clicked, this, &TSetSysFrm::Edit3Click);
    connect(Edit4, &ClickEdit::clicked, this, &TSetSysFrm::Edit4Click);
    connect(Edit5, &ClickEdit::clicked, this, &TSetSysFrm::Edit5Click);
    // The snapshot is taken after loading, so only the user's edits count as changes.
    loadSettings();
    m_loaded = snapshot();
}

void TSetSysFrm::loadSettings()
{
    const IniFile ini(m_host.database().appFile(QStringLiteral("\\Option.ini")));
    LabeledEdit1->setText(ini.readString(QStringLiteral("标题"), QStringLiteral("标题"), QStringLiteral("Tabulon平台")));
    // Font name, size and colour come from the Font section. The sample edit carries them, and
    // saveSettings writes the font back from that edit.
    QFont font(ini.readString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("仿宋_GB2312")));
    font.setPointSize(ini.readInteger(QStringLiteral("Font"), QStringLiteral("Size"), 9));
    setSampleFont(font, ini.readColor(QStringLiteral("Font"), QStringLiteral("Color"), 0));
    CB3->setChecked(ini.readBool(QStringLiteral("backdrop"), QStringLiteral("backdrop"), false));
    setColor(Edit2, ini.readColor(QStringLiteral("backdrop"), QStringLiteral("backdropcolor"), kDialogBackdropColor));
    Edit1->setText(ini.readString(QStringLiteral("Picture"), QStringLiteral("Path"),
                                  AppPaths::join(m_host.database().AppDir, QStringLiteral("\\Picture\\image1.jpg"))));
    setColor(Edit4, ini.readColor(QStringLiteral("Inccolor"), QStringLiteral("begincolor"), 15513994));
    setColor(Edit5, ini.readColor(QStringLiteral("Inccolor"), QStringLiteral("endcolor"), 16777215));
    CB1->setChecked(ini.readBool(QStringLiteral("AutoRun"), QStringLiteral("AutoRun"), false));
    CB2->setChecked(ini.readBool(QStringLiteral("ExitWindows"), QStringLiteral("IfExit"), false));
    // The time of day, also where the file holds a date before it.
    TP1->setTime(ini.readTimeOfDay(QStringLiteral("ExitWindows"), QStringLiteral("time"), QTime::currentTime()));
    Edit6->setText(ini.readString(QStringLiteral("Formnum"), QStringLiteral("Num"), QStringLiteral("300")));
    // The backup fields are read through ScheduledBackup::read on the same file, and saveSettings
    // writes them back with ScheduledBackup::write.
    const ScheduledBackup::Settings backup = ScheduledBackup::read(ini);
    CB4->setChecked(backup.enabled);
    TP2->setTime(backup.time);
    Edit7->setText(backup.folder);
    SpinEdit1->setValue(backup.keepDays);
    CB5->setChecked(ini.readBool(QStringLiteral("HotKey"), QStringLiteral("Global"), false));
    // Without a setting the database decides; the box shows what holds now.
    try {
        m_keepMd5 = PasswordPolicy::keepsMd5(m_host.database().connectionName(),
                                             m_host.database().appFile(QStringLiteral("\\Option.ini")));
    } catch (const DbError& e) {
        // After a DbError the box shows MD5 as kept, and that is also the value saveSettings
        // compares against.
        m_keepMd5 = true;
        ui().error(this, e.message());
    }
    CB6->setChecked(m_keepMd5);
}

bool TSetSysFrm::ensureBackupUser()
{
    // The dialog asks only when the daily backup is turned on and no credentials file exists yet.
    // An existing file is reused without checking it again.
    if (!CB4->isChecked() || BackupSchedule::hasCredentials())
        return true;
    // The logged-in operator's name is offered first. The login is checked against the database
    // before anything is written, so a wrong password leaves the file missing and the next save
    // asks again.
    TBackupUserFrm ask(m_host.session().OperatorName, this);
    if (ui().showModal(&ask) != QDialog::Accepted)
        return false;
    try {
        if (!LoginCheck::check(m_host.database(), ask.Edit1->text(), ask.Edit2->text())) {
            ui().message(this, QStringLiteral("您输入的用户名或密码不正确,请重新输入!"), QStringLiteral("警告"));
            return false;
        }
    } catch (const DbError& e) {
        ui().error(this, e.message());
        return false;
    }
    QString error;
    if (!BackupSchedule::writeCredentials(ask.Edit1->text(), ask.Edit2->text(), &error)) {
        ui().error(this, error);
        return false;
    }
    return true;
}

QString TSetSysFrm::closingQuestion()
{
    return QStringLiteral("系统参数已经修改，要保存吗？\n\n"
                          "选“是”保存后关闭，选“否”不保存关闭，选“取消”回到系统参数。");
}

// Captures every check box, line edit (its text plus its winColor), spin or time edit and combo
// box among the dialog's descendants as name=value strings. Other widgets are skipped, and two
// snapshots compare equal only when all these values match.
QStringList TSetSysFrm::snapshot() const
{
    QStringList values;
    for (const QWidget* w : findChildren<QWidget*>()) {
        QString value;
        if (auto* box = qobject_cast<const QCheckBox*>(w))
            value = box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        else if (auto* edit = qobject_cast<const QLineEdit*>(w))
            value = edit->text() + '|' + edit->property("winColor").toString();
        else if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
            value = spin->text();
        else if (auto* combo = qobject_cast<const QComboBox*>(w))
            value = combo->currentText();
        else
            continue;
        values << w->objectName() + '=' + value;
    }
    // The sample's font is the chosen font.
    values << QStringLiteral("font=%1,%2").arg(Edit3->font().family()).arg(Edit3->font().pointSizeF());
    return values;
}

// Every close passes through here: accept, reject, Escape and the window's close button. A
// rejection with changes asks Yes, No or Cancel. Yes or Ok saves, No closes without saving, and
// anything else keeps the dialog open. A failed save also keeps it open, and the result is
// Accepted only when the settings were saved.
void TSetSysFrm::done(int result)
{
    bool save = result == QDialog::Accepted;
    if (result != QDialog::Accepted && !m_discard && snapshot() != m_loaded) {
        switch (ui().message(this, closingQuestion(), QStringLiteral("提示！"), UiServices::Buttons::YesNoCancel,
                             UiServices::Icon::Question)) {
        case UiServices::Answer::Yes:
        case UiServices::Answer::Ok:
            save = true;
            break;
        case UiServices::Answer::No:
            break;
        default:
            return;   // back to the settings
        }
    }
    // The flag is cleared on every close, so a later reuse of the dialog asks again.
    m_discard = false;
    if (save && !saveSettings())
        return;   // stays open
    QDialog::done(save ? QDialog::Accepted : QDialog::Rejected);
}

bool TSetSysFrm::saveSettings()
{
    ScheduledBackup::Settings backup;
    backup.enabled = CB4->isChecked();
    backup.time = TP2->time();
    backup.folder = Edit7->text().trimmed();
    backup.keepDays = SpinEdit1->value();
    // This check comes before anything is written, so an incomplete backup setting leaves the
    // file, the auto-start entry and the timer as they were.
    if (backup.enabled && backup.folder.isEmpty()) {
        ui().message(this, QStringLiteral("请填写定时备份的目录"), QStringLiteral("提示！"));
        return false;
    }
    // A cancelled or wrong backup login also stops the save before the auto-start entry or
    // Option.ini is touched.
    if (!ensureBackupUser())
        return false;

    // Automatic start first: when it cannot be written, nothing else is.
    if (CB1->isChecked()) {
        QString error;
        if (!AutoStartEntry::write(QCoreApplication::applicationFilePath(), &error)) {
            ui().error(this, error);
            return false;
        }
    } else {
        AutoStartEntry::remove();
    }

    // The keys below are committed by the flush further down. When the flush fails, the dialog
    // stays open even though the auto-start entry and any new backup credentials were already
    // written.
    IniFile ini(m_host.database().appFile(QStringLiteral("\\Option.ini")));
    ini.writeString(QStringLiteral("标题"), QStringLiteral("标题"), LabeledEdit1->text());
    ini.writeBool(QStringLiteral("AutoRun"), QStringLiteral("AutoRun"), CB1->isChecked());
    ini.writeBool(QStringLiteral("ExitWindows"), QStringLiteral("IfExit"), CB2->isChecked());
    ini.writeBool(QStringLiteral("backdrop"), QStringLiteral("backdrop"), CB3->isChecked());
    ini.writeTime(QStringLiteral("ExitWindows"), QStringLiteral("time"), TP1->time());
    ini.writeString(QStringLiteral("Picture"), QStringLiteral("Path"), Edit1->text());
    ini.writeString(QStringLiteral("Font"), QStringLiteral("Name"), Edit3->font().family());
    // The size is rounded and kept at least 1: 10.5 points is written as 11, and 0.4 as 1.
    ini.writeInteger(QStringLiteral("Font"), QStringLiteral("Size"), qMax(1, qRound(Edit3->font().pointSizeF())));
    ini.writeInteger(QStringLiteral("Font"), QStringLiteral("Color"), Edit3->property("winColor").toInt());
    ini.writeInteger(QStringLiteral("backdrop"), QStringLiteral("backdropcolor"), colorOf(Edit2));
    ini.writeInteger(QStringLiteral("Inccolor"), QStringLiteral("begincolor"), colorOf(Edit4));
    ini.writeInteger(QStringLiteral("Inccolor"), QStringLiteral("endcolor"), colorOf(Edit5));
    ini.writeString(QStringLiteral("Formnum"), QStringLiteral("Num"), Edit6->text());
    ScheduledBackup::write(ini, backup);
    ini.writeBool(QStringLiteral("HotKey"), QStringLiteral("Global"), CB5->isChecked());
    // Written once chosen here, so that an untouched installation keeps following its database.
    if (CB6->isChecked() != m_keepMd5 || ini.hasKey(PasswordPolicy::kSection, PasswordPolicy::kKey))
        ini.writeBool(PasswordPolicy::kSection, PasswordPolicy::kKey, CB6->isChecked());
    QString error;
    if (!ini.flush(&error)) {
        ui().error(this, error);
        return false;
    }
    // The settings are kept; a timer the desktop refuses is reported, and the
    // backup before the timed power-off still runs.
    if (!BackupSchedule::apply(backup, m_host.database().AppDir, &error))
        ui().error(this, QStringLiteral("定时备份计划没有写入系统：") + error);
    // The log entry is written only once the settings were flushed. A failed log write is shown,
    // and the save still counts as done.
    try {
        m_host.database().WriteLog(m_host.session().OperatorName, QStringLiteral("设置系统参数"), QString());
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
    return true;
}

void TSetSysFrm::Edit1Click()
{
    const QString file = ui().openFileName(this, QStringLiteral("打开"), Edit1->text(), kPictureFilter);
    if (!file.isEmpty())
        Edit1->setText(file);
}

void TSetSysFrm::Edit3Click()
{
    const auto font = ui().chooseFont(this, Edit3->font());
    if (!font)
        return;
    // Qt's font chooser has no colour; the font's colour is chosen right after it.
    int color = Edit3->property("winColor").toInt();
    // Cancelling the colour chooser keeps the previous colour but still applies the chosen font.
    if (const auto c = ui().chooseColor(this, WinColor::toQColor(color)))
        color = WinColor::fromQColor(*c);
    setSampleFont(*font, color);
}

void TSetSysFrm::chooseColor(ClickEdit* edit)
{
    // Opens the colour chooser at the edit's current colour and stores the choice converted by
    // WinColor::fromQColor. Cancelling leaves the edit unchanged.
    if (const auto c = ui().chooseColor(this, WinColor::toQColor(colorOf(edit))))
        setColor(edit, WinColor::fromQColor(*c));
}

int TSetSysFrm::colorOf(const QLineEdit* edit)
{
    // An edit that never got a colour reads as 0, since an unset property converts to 0.
    return edit->property("winColor").toInt();
}

void TSetSysFrm::setColor(QLineEdit* edit, int winColor)
{
    edit->setProperty("winColor", winColor);
    // The colour is shown as the edit's background, written by QColor::name as #rrggbb.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }").arg(WinColor::toQColor(winColor).name()));
}

void TSetSysFrm::setSampleFont(const QFont& font, int winColor)
{
    QFont f = font;
    f.setBold(true);   // the sample is always bold
    Edit3->setFont(f);
    Edit3->setProperty("winColor", winColor);
    // Only the text colour is styled; the sample's background stays as it was.
    Edit3->setStyleSheet(QStringLiteral("QLineEdit { color: %1; }").arg(WinColor::toQColor(winColor).name()));
}
