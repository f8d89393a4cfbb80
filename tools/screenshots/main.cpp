// tabulon-screenshots: renders the program's main windows offscreen into PNG
// files for the user's guide. It starts the program as main() does, on a fresh
// embedded database in a temporary directory, and opens each window the way a
// user does: through the menu dispatch and the toolbar. Modal windows are
// caught where they would be shown, drawn, and closed again.
//
//   tabulon-screenshots --appdir BUILD/AppDir --out docs/screenshots [--lane1 DEVICE]
//
// The screen is 1366x768, the smallest the program is made for. A window that
// this build does not have yet is skipped with a note.
#include "app/TDM.h"
#ifdef TABULON_SHOTS_DISPATCH
#include "app/dispatch/MenuDispatch.h"
#endif
#include "db/DbError.h"
#include "db/ParaFile.h"
#include "db/Query.h"
#include "mainwin/TMainForm.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/ScriptedUiServices.h"
#include "tabledesign/SchemaOperations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QCursor>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QListWidget>
#include <QMdiArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>
#include <functional>
#include <map>

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// Lets timers fire and layouts settle.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents();
    }
}

class Shooter {
public:
    explicit Shooter(const QString& outDir) : m_outDir(outDir) {}

    bool save(QWidget* w, const QString& name)
    {
        settle(300);
        const QString file = QDir(m_outDir).filePath(name + QStringLiteral(".png"));
        if (!w->grab().save(file)) {
            out() << "FAILED to write " << file << Qt::endl;
            m_failed = true;
            return false;
        }
        out() << "wrote " << QDir::current().relativeFilePath(file) << Qt::endl;
        m_written << name;
        return true;
    }
    void skip(const QString& what, const QString& why)
    {
        out() << "skipped " << what << ": " << why << Qt::endl;
    }
    bool failed() const { return m_failed; }
    bool wrote(const QString& name) const { return m_written.contains(name); }

private:
    QString m_outDir;
    QStringList m_written;
    bool m_failed = false;
};

// Modal shows go here instead of into a modal loop: the window is shown,
// given to the step registered for its class (or drawn as it is), and closed.
// Messages are recorded as in the tests, never shown.
class ShotUi : public ScriptedUiServices {
public:
    using Step = std::function<void(QDialog*)>;
    explicit ShotUi(Shooter& shooter) : m_shooter(shooter) {}

    void on(const QString& className, const QString& shotName, Step step = {})
    {
        m_steps[className] = {shotName, std::move(step)};
    }
    QStringList shownClasses;

    int showModal(QDialog* dialog) override
    {
        const QString cls = QString::fromLatin1(dialog->metaObject()->className());
        shownClasses << cls;
        ScreenFit::fit(dialog);   // as the program's modal show does
        dialog->show();
        settle(600);
        const auto it = m_steps.find(cls);
        if (it != m_steps.end()) {
            if (it->second.second)
                it->second.second(dialog);   // prepares the window and draws it itself
            else
                m_shooter.save(dialog, it->second.first);
        }
        dialog->hide();
        return QDialog::Rejected;
    }

private:
    Shooter& m_shooter;
    std::map<QString, std::pair<QString, Step>> m_steps;
};

bool hasChineseFont()
{
    return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
}

// The program's files beside a fresh database: Picture/ and files/ from the build.
bool prepareAppDir(const QString& buildAppDir, const QString& dir)
{
    for (const QString& sub : {QStringLiteral("Picture"), QStringLiteral("files")}) {
        const QString from = QDir(buildAppDir).absoluteFilePath(sub);
        if (QFileInfo::exists(from) && !QFile::link(from, QDir(dir).filePath(sub)))
            return false;
    }
    ConnectionSettings s;
    s.backend = Backend::Sqlite;
    s.database = QStringLiteral("tabulon.db");
    QString error;
    if (!ParaFile::write(QDir(dir).filePath(QStringLiteral("Para.wdv")), s, &error)) {
        out() << "cannot write Para.wdv: " << error << Qt::endl;
        return false;
    }
    return true;
}

// Choices and totals of a few lanes, as an operator leaves them; lane 1 on the
// meter simulator's device when there is one.
void writeLaneSettings(const QString& dir, const QString& lane1Device)
{
    IniFile ini(AppPaths::join(dir, QStringLiteral("\\Option.ini")));
    const QStringList lanes[] = {
        {QStringLiteral("北京燃气公司"), QStringLiteral("0号柴油"), QStringLiteral("定量"), QStringLiteral("出货"), QStringLiteral("12500.00")},
        {QStringLiteral("保定运输公司"), QStringLiteral("92号汽油"), QStringLiteral("非定量"), QStringLiteral("出货"), QStringLiteral("3020.50")},
        {QStringLiteral("上海化工厂"), QStringLiteral("95号汽油"), QStringLiteral("定量"), QStringLiteral("进货"), QStringLiteral("860.00")},
    };
    for (int i = 0; i < 3; ++i) {
        const QString section = QStringLiteral("%1#").arg(i + 1);
        ini.writeString(section, QStringLiteral("KeHuMingCHeng"), lanes[i].at(0));
        ini.writeString(section, QStringLiteral("PinMing"), lanes[i].at(1));
        ini.writeString(section, QStringLiteral("CheHao"), lanes[i].at(2));
        ini.writeString(section, QStringLiteral("JinChuHuo"), lanes[i].at(3));
        ini.writeString(QStringLiteral("LeiJi"), section, lanes[i].at(4));
    }
    if (!lane1Device.isEmpty())
        ini.writeString(QStringLiteral("串口"), QStringLiteral("COM3"), lane1Device);
    ini.flush();
}

// A table of ten fields with a few rows, in the menu group 业务数据, as an
// administrator would add it: the record editor's picture shows it.
const QString kCustomerTable = QStringLiteral("客户档案");

bool addCustomerTable(TDM& dm)
{
    auto def = [](const char* name, const char* type, const char* width, bool chinese = true) {
        FieldDef d;
        d.name = QString::fromUtf8(name);
        d.type = QString::fromLatin1(type);
        d.width = QString::fromLatin1(width);
        d.decimals = d.kind() == FieldType::Float ? QStringLiteral("53") : QStringLiteral("0");
        d.chineseInput = chinese;
        return d;
    };
    const QList<FieldDef> defs{def("客户名称", "VarChar", "50"), def("简码", "VarChar", "20", false),
                               def("联系人", "VarChar", "20"),   def("电话", "VarChar", "20", false),
                               def("手机", "VarChar", "20", false), def("地址", "VarChar", "100"),
                               def("开户银行", "VarChar", "50"), def("账号", "VarChar", "30", false),
                               def("信用额度", "Float", "8", false), def("建档日期", "DateTime", "8", false)};
    const QList<QStringList> rows{
        {"北京燃气公司", "BJRQ", "王建国", "010-64201188", "13901012345", "北京市朝阳区望京路8号", "工商银行望京支行",
         "0200001109024567890", "500000", "2023-03-15 09:30:00"},
        {"保定运输公司", "BDYS", "李红", "0312-3125566", "13803127788", "保定市竞秀区七一路126号", "建设银行保定分行",
         "13001635608050012345", "200000", "2023-06-02 14:10:00"},
        {"上海化工厂", "SHHG", "陈立新", "021-58781234", "13916689900", "上海市浦东新区化工路99号", "农业银行浦东支行",
         "03340500040012345", "800000", "2024-01-08 10:00:00"},
    };
    try {
        const QString c = dm.connectionName();
        SchemaOperations::createDefinitionTable(c, dm.dialect(), kCustomerTable);
        SchemaOperations::writeDefinitions(c, kCustomerTable, defs);
        SchemaOperations::rebuildDataTable(c, dm.dialect(), kCustomerTable, defs);
        QStringList names, marks;
        for (int i = 0; i < defs.size(); ++i) {
            names << defs[i].name;
            marks << QStringLiteral(":B%1").arg(i);
        }
        for (const QStringList& row : rows) {
            Query q(c);
            for (int i = 0; i < defs.size(); ++i)
                q.setParam(marks[i], dm.dialect().convertInput(defs[i].kind(), row[i]).value);
            q.setSql(QStringLiteral("insert into Bd_") + kCustomerTable + '(' + names.join(',') + QStringLiteral(") values (")
                     + marks.join(',') + ')');
            q.execSql();
        }
        Query menu(c);
        menu.setParam(QStringLiteral(":A"), QStringLiteral("业务数据"));
        menu.setParam(QStringLiteral(":B"), kCustomerTable);
        menu.setSql(QStringLiteral("insert into Bd_3建立系统子菜单 (主菜单名称, 子菜单名称) values (:A, :B)"));
        menu.execSql();
    } catch (const DbError& e) {
        out() << "cannot add the table " << kCustomerTable << ": " << e.message() << Qt::endl;
        return false;
    }
    return true;
}

void clickChild(QWidget* parent, const QString& objectName)
{
    if (auto* b = parent->findChild<QAbstractButton*>(objectName))
        b->click();
}

} // namespace

int main(int argc, char** argv)
{
    // An offscreen screen of 1366x768 without window frames.
    QTemporaryDir work;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    if (work.isValid() && platform == QLatin1String("offscreen")) {
        const QString config = work.filePath(QStringLiteral("offscreen.json"));
        QFile f(config);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"windowFrameMargins": false, "screens": [{"name": "shots", "x": 0, "y": 0,
                       "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TabulonSys"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Renders Tabulon's windows into PNG files."));
    p.addHelpOption();
    p.addOption({QStringLiteral("appdir"), QStringLiteral("the build's AppDir (pictures, templates)"), QStringLiteral("DIR")});
    p.addOption({QStringLiteral("out"), QStringLiteral("where the PNG files go"), QStringLiteral("DIR")});
    p.addOption({QStringLiteral("lane1"), QStringLiteral("serial device of lane 1's meter (the meter simulator)"),
                 QStringLiteral("DEVICE")});
    p.process(app);
    const QString outDir = p.value(QStringLiteral("out"));
    if (outDir.isEmpty() || !QDir().mkpath(outDir)) {
        out() << "tabulon-screenshots: --out DIR is required" << Qt::endl;
        return 2;
    }
    if (!hasChineseFont()) {
        out() << "tabulon-screenshots: no font with Chinese characters; install fonts-wqy-microhei" << Qt::endl;
        return 1;
    }

    const QString appDir = work.filePath(QStringLiteral("AppDir"));
    if (!work.isValid() || !QDir().mkpath(appDir) || !prepareAppDir(p.value(QStringLiteral("appdir")), appDir))
        return 1;
    writeLaneSettings(appDir, p.value(QStringLiteral("lane1")));

    Shooter shooter(outDir);
    ShotUi shotUi(shooter);

    TDM dm(appDir);
    if (dm.startUp(true) != TDM::StartResult::Ok) {
        out() << "start-up failed: " << dm.startFailureDetail() << Qt::endl;
        return 1;
    }

    if (!addCustomerTable(dm))
        return 1;

    // The main window as after a login of admin (the login itself is not shown).
    TMainForm mainForm(dm);
    mainForm.setOperator(QStringLiteral("admin"));
    mainForm.show();
    settle(800);
    // The pointer away from the toolbar, whose hints would cover the status bar.
    QCursor::setPos(mainForm.mapToGlobal(mainForm.rect().center()));
    settle(100);
    mainForm.statusBar()->clearMessage();
    shooter.save(&mainForm, QStringLiteral("main-window"));

#ifdef TABULON_SHOTS_DISPATCH
    // Menu items run GroupItemClick, as in the program.
    MenuDispatch dispatch(dm, mainForm);
    mainForm.setItemHandler([&dispatch](const QString& caption) { dispatch.GroupItemClick(caption); });
    const QString sampleTable = QStringLiteral("销售记录");

    // The table designer, showing the definitions of the sample table.
    shotUi.on(QStringLiteral("TCteateTabFrm"), QString(), [&](QDialog* d) {
        if (auto* combo = d->findChild<QComboBox*>(QStringLiteral("ComboBox1"))) {
            const int i = combo->findText(sampleTable);
            if (i >= 0) {
                combo->setCurrentIndex(i);
                QMetaObject::invokeMethod(d, "ComboBox1Select");
            }
        }
        shooter.save(d, QStringLiteral("table-designer"));
    });
    dispatch.GroupItemClick(QStringLiteral("1建立系统表格"));
    if (!shotUi.shownClasses.contains(QStringLiteral("TCteateTabFrm")))
        shooter.skip(QStringLiteral("table designer"), QStringLiteral("the menu item did not open TCteateTabFrm"));

    // The record editor of a table with ten fields, inside the main window.
    dispatch.GroupItemClick(kCustomerTable);
    settle(1500);
    if (mainForm.hasEditor())
        shooter.save(&mainForm, QStringLiteral("editor"));
    else
        shooter.skip(QStringLiteral("record editor"), QStringLiteral("no editor opened on ") + kCustomerTable);

    // The sample table's editor for the summary and the report designer.
    dispatch.GroupItemClick(sampleTable);
    settle(1000);

    // The report designer on the sample table's set report (设计, then 否).
    // A page header and a data band with the sample table's fields, as a user starts a report.
    shotUi.on(QStringLiteral("tabulon::report::ReportDesigner"), QString(), [&](QDialog* d) {
        for (const char* band : {"AddBand_pageHeader", "AddBand_detail"})
            if (auto* add = d->findChild<QAction*>(QString::fromLatin1(band)))
                add->trigger();
        if (auto* fields = d->findChild<QListWidget*>())
            for (const QString& name : {QStringLiteral("客户"), QStringLiteral("品名"), QStringLiteral("数量"),
                                        QStringLiteral("单价"), QStringLiteral("日期")})
                if (const QList<QListWidgetItem*> found = fields->findItems(name, Qt::MatchExactly); !found.isEmpty())
                    emit fields->itemDoubleClicked(found.first());
        settle(300);
        shooter.save(d, QStringLiteral("report-designer"));
    });
    shotUi.answers.push_back(UiServices::Answer::No);
    if (QToolButton* design = mainForm.toolButton(QStringLiteral("BtnPrintPreview")); design && mainForm.hasEditor())
        design->click();
    if (!shotUi.shownClasses.contains(QStringLiteral("tabulon::report::ReportDesigner")))
        shooter.skip(QStringLiteral("report designer"), QStringLiteral("the toolbar button 设计 did not open it"));

    // The summary of the open editor, grouped by its first item, and its chart.
    shotUi.on(QStringLiteral("SummaryChartDialog"), QStringLiteral("summary-chart"));
    shotUi.on(QStringLiteral("TTotalFrm"), QString(), [&](QDialog* d) {
        if (auto* column = d->findChild<QComboBox*>(QStringLiteral("ComboBox1")))
            column->setCurrentIndex(column->findText(QStringLiteral("创建日期")));
        const QDate today = QDate::currentDate();
        if (auto* from = d->findChild<QDateEdit*>(QStringLiteral("DP1")))
            from->setDate(today.addYears(-1));
        if (auto* to = d->findChild<QDateEdit*>(QStringLiteral("DP2")))
            to->setDate(today.addDays(1));
        clickChild(d, QStringLiteral("Rad0"));
        settle(500);
        shooter.save(d, QStringLiteral("summary"));
        clickChild(d, QStringLiteral("BitBtn1"));
    });
    if (QToolButton* summary = mainForm.toolButton(QStringLiteral("BtnViewList")); summary && mainForm.hasEditor())
        summary->click();
    if (!shotUi.shownClasses.contains(QStringLiteral("TTotalFrm")))
        shooter.skip(QStringLiteral("summary"), QStringLiteral("the toolbar button 汇总 did not open TTotalFrm"));
    else if (!shooter.wrote(QStringLiteral("summary-chart")))
        shooter.skip(QStringLiteral("summary chart"), QStringLiteral("the button 图形 did not open a chart"));
    mainForm.mdiArea()->closeAllSubWindows();
    settle(300);

    // The lane console.
    const bool lane1OnSimulator = p.isSet(QStringLiteral("lane1"));
    shotUi.on(QStringLiteral("TAAFrm"), QString(), [&](QDialog* d) {
        if (lane1OnSimulator) {
            // One burst of polls; the simulator's answer becomes lane 1's reading.
            clickChild(d, QStringLiteral("Start1"));
            QWidget* reading = d->findChild<QWidget*>(QStringLiteral("E1"));
            for (int i = 0; i < 40 && reading && reading->property("text").toString() == QLatin1String("Null"); ++i)
                settle(100);
        }
        shooter.save(d, QStringLiteral("lane-console"));
    });
    dispatch.GroupItemClick(QStringLiteral("付油监控"));
    if (!shotUi.shownClasses.contains(QStringLiteral("TAAFrm")))
        shooter.skip(QStringLiteral("lane console"), QStringLiteral("the menu item did not open TAAFrm"));
#else
    shooter.skip(QStringLiteral("table designer, editor, summary, lane console"),
                 QStringLiteral("this build has no menu dispatch yet"));
#endif

    for (const auto& m : shotUi.messages)
        out() << "message [" << m.caption << "]: " << m.text << Qt::endl;
    mainForm.closeWithoutQuestion();
    return shooter.failed() ? 1 : 0;
}
