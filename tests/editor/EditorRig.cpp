/*
 * Builds the fixtures the editor tests run against. It creates a user table from field
 * definitions, inserts rows with increasing creation times, opens the record editor the way the
 * main form would, closes it again and reads single values back through the application's own
 * connection. createTable must run before addRow, because addRow reads the stored definitions back
 * to learn each column's type. open needs the table to exist. close destroys the editor so a later
 * open starts fresh.
 */
#include "EditorRig.h"

#include "app/TDM.h"
#include "db/Query.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "support/AppFixture.h"
#include "tabledesign/SchemaOperations.h"

#include <QMdiArea>
#include <QtTest>

namespace EditorRig {

namespace {
// Shared by every addRow call in the process and never reset, so creation times keep rising even
// across fixtures.
int g_rowClock = 0;
}

FieldDef field(const QString& name, const QString& type, bool visible, bool chinese)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    const FieldType t = d.kind();
    // For example, field("数量", "Int") gets width "8" and decimals "0", and a VarChar or Image
    // field gets width "50".
    d.width = t == FieldType::VarChar || t == FieldType::Image ? QStringLiteral("50") : QStringLiteral("8");
    d.decimals = t == FieldType::Float ? QStringLiteral("53") : QStringLiteral("0");
    d.visible = visible;
    d.chineseInput = chinese;
    return d;
}

void createTable(AppFixture& app, const QString& name, const QList<FieldDef>& defs)
{
    const QString c = app.dm().connectionName();
    // Order matters: the definition table must exist before definitions are written, and the data
    // table is rebuilt from those same definitions.
    SchemaOperations::createDefinitionTable(c, app.dm().dialect(), name);
    SchemaOperations::writeDefinitions(c, name, defs);
    SchemaOperations::rebuildDataTable(c, app.dm().dialect(), name, defs);
}

void addRow(AppFixture& app, const QString& name, const QStringList& columns, const QStringList& values)
{
    const QList<FieldDef> defs = SchemaOperations::readDefinitions(app.dm().connectionName(), name);
    QStringList marks;
    Query q(app.dm().connectionName());
    for (int i = 0; i < columns.size(); ++i) {
        FieldType type = FieldType::Unknown;
        // A column name not found among the definitions stays FieldType::Unknown and is still
        // passed to convertInput.
        for (const FieldDef& d : defs)
            if (d.name == columns.at(i))
                type = d.kind();
        const InputValue in = app.dm().dialect().convertInput(type, values.value(i));
        // QVERIFY2 returns from this void function on failure, so a value that fails conversion
        // inserts nothing.
        QVERIFY2(in.ok, qPrintable(in.error));
        // Placeholders are numbered by position, :B0, :B1 and so on, so columns and values must
        // line up one to one.
        marks << QStringLiteral(":B%1").arg(i);
        q.setParam(marks.last(), in.value);
    }
    // Creation times one second apart, in the order rows are added.
    const QDateTime created = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(++g_rowClock);
    q.setParam(QStringLiteral(":C"), created);
    // For columns 名称 and 数量 this gives "insert into Bd_销售(名称,数量,创建日期) values (:B0,:B1,:C)".
    q.setSql(QStringLiteral("insert into Bd_") + name + '(' + (columns + QStringList{QStringLiteral("创建日期")}).join(',')
             + QStringLiteral(") values (") + (marks + QStringList{QStringLiteral(":C")}).join(',') + ')');
    q.execSql();
}

TTabulonFrm* open(AppFixture& app, const QString& name)
{
    TMainForm* form = app.mainForm();
    // The session must name both tables before openIn, which opens the editor on them.
    form->session().CurrentTable = QStringLiteral("Bd_") + name;
    form->session().CurrentDefTable = QStringLiteral("Bsys_") + name;
    TTabulonFrm* editor = TTabulonFrm::openIn(*form, name);
    if (editor)
        editor->buildNow();
    return editor;
}

void close(AppFixture& app)
{
    app.mainForm()->mdiArea()->closeAllSubWindows();
    // Closed subwindows are only deleted later; flushing DeferredDelete destroys them now, before
    // the next open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QVariant scalar(AppFixture& app, const QString& statement)
{
    Query q(app.dm().connectionName());
    q.setSql(statement);
    q.open();
    // A statement that returns no rows yields a null QVariant.
    return q.isEmpty() ? QVariant() : q.value(0);
}

} // namespace EditorRig
