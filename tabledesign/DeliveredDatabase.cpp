/*
 * Builds the delivered database and brings older databases up to date. Each table is described as
 * a Table value: a name without prefix, field definitions and first rows as text. createTable
 * writes such a value in a fixed order: definition table, definitions, data table, indexes, then
 * rows. create() writes every table and the login view VIEW11 inside one transaction. The ensure
 * functions look first for what a database lacks and add only that: the loading-key table, the
 * undo journal tables and their newer columns, the undo menu item and the undo right. restoreAdmin
 * reuses the delivered rows to put the admin user back.
 */
#include "DeliveredDatabase.h"

#include "SchemaOperations.h"
#include "db/PasswordHash.h"
#include "db/Query.h"
#include "db/journal/UndoJournal.h"

#include <QDateTime>
#include <functional>
#include <QSqlDatabase>

namespace DeliveredDatabase {

namespace {

// Width and decimals stay text, as the definition tables store them; the defaults give a 20-wide
// field with no decimals that takes Chinese input.
FieldDef field(const QString& name, const QString& type, const QString& width = QStringLiteral("20"),
               const QString& decimals = QStringLiteral("0"), bool chinese = true)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = width;
    d.decimals = decimals;
    d.chineseInput = chinese;
    return d;
}

// A VarChar of the given width, with no decimals.
FieldDef text(const QString& name, int width, bool chinese = true)
{
    return field(name, QStringLiteral("VarChar"), QString::number(width), QStringLiteral("0"), chinese);
}

// A Boolean one wide that never takes Chinese input.
FieldDef flag(const QString& name)
{
    return field(name, QStringLiteral("Boolean"), QStringLiteral("1"), QStringLiteral("0"), false);
}

// The name is stored without its prefix; insertRows adds "Bd_" and createTable makes the matching
// definition table. A row shorter than the field list gets null text for the fields it lacks.
struct Table {
    QString name;
    QList<FieldDef> fields;
    QList<QStringList> rows;   // values as typed, in field order
};

// The field of the table's unique key: the key of every stored loading.
const QString LoadingKeyField = QStringLiteral("键");

// The key is 40 wide, and the lane number and time go with it. The table starts with no rows;
// createTable gives the key column its unique index.
Table loadingKeys()
{
    return {loadingKeysTable(),
            {text(LoadingKeyField, 40, false), text(QStringLiteral("管道号"), 10, false),
             field(QStringLiteral("时间"), QStringLiteral("DateTime"), QStringLiteral("8"), QStringLiteral("0"), false)},
            {}};
}

// A four-wide Int with no Chinese input, used for the journal's row numbers and piece counts.
FieldDef number(const QString& name)
{
    return field(name, QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0"), false);
}

// A kept row's text longer than 内容 holds is kept in several rows, 部分 0, 1, ….
const QString kJournalRows = QStringLiteral("8撤销内容");
const QString kPiece = QStringLiteral("部分");
// The rows an import added are kept as one range of 编号: 行号 to 至行号
// (0 in every other journal row).
const QString kRangeEnd = QStringLiteral("至行号");

// The undo journal (db/journal/UndoJournal): the steps and the rows each keeps.
QList<Table> undoJournal()
{
    // 7撤销日志 holds one row per step. 撤销步骤 holds the key of another step. 8撤销内容 holds the kept rows
    // of each step, joined to the step through 步骤.
    return {{QStringLiteral("7撤销日志"),
             {text(QStringLiteral("步骤"), 40, false), text(QStringLiteral("操作"), 20), text(QStringLiteral("操作员"), 20),
              text(QStringLiteral("表名"), 50), number(QStringLiteral("行数")), text(QStringLiteral("列"), 4000),
              text(QStringLiteral("说明"), 200), text(QStringLiteral("撤销步骤"), 40, false)},
             {}},
            {kJournalRows,
             {text(QStringLiteral("步骤"), 40, false), number(QStringLiteral("行号")), text(QStringLiteral("内容"), 8000),
              number(kPiece), number(kRangeEnd)},
             {}}};
}

// The pieces of one kept row are found together.
QString journalPiecesIndex()
{
    // For example, this gives "create index IX_Bd_8撤销内容_部分 on Bd_8撤销内容 (步骤, 行号, 部分)". It is used
    // when the table is created and again when 部分 is added to an older journal.
    return QStringLiteral("create  index  IX_Bd_%1_%2  on  Bd_%1 (步骤, 行号, %2)").arg(kJournalRows, kPiece);
}

// The journal's rows are found by their step and by the row they kept.
const QList<QPair<QString, QString>> kJournalIndexes{{QStringLiteral("7撤销日志"), QStringLiteral("步骤")},
                                                    {QStringLiteral("8撤销内容"), QStringLiteral("步骤")},
                                                    {QStringLiteral("8撤销内容"), QStringLiteral("行号")}};

// The rights columns of 用户注册, in their order (the toolbar's commands that need one).
const QStringList& rights()
{
    // The order matters in three places: the user table gets one Boolean column per entry in this
    // order, the admin row gets one "True" per entry, and ensureUndoRight takes the last entry,
    // 撤销, as the right that newer databases add.
    static const QStringList r{QStringLiteral("添加"), QStringLiteral("删除"), QStringLiteral("删除集"), QStringLiteral("保存"),
                               QStringLiteral("查询"), QStringLiteral("汇总"), QStringLiteral("导出"), QStringLiteral("导入"),
                               QStringLiteral("打印"), QStringLiteral("设计"), QStringLiteral("撤销")};
    // The list is built on the first call and shared by all later calls.
    return r;
}

// The login view: one row per user and permitted menu group, with the user's rights.
QStringList loginView()
{
    // The view's column list is spelled out from rights(). A right added later only shows in the
    // view once the view is dropped and created again, which is what ensureUndoRight does.
    QStringList columns{QStringLiteral("u.用户名称"), QStringLiteral("u.用户密码")};
    for (const QString& r : rights())
        columns << QStringLiteral("u.") + r;
    // The join compares lower-cased names, so users whose names differ only in case still match. A
    // user with no menu group gets no row in the view.
    columns << QStringLiteral("u.习惯输入法") << QStringLiteral("m.主菜单名称");
    // The statement comes back as lines of one statement, not as several statements.
    return {QStringLiteral("create  view  VIEW11  as"), QStringLiteral("select  ") + columns.join(QStringLiteral(", ")),
            QStringLiteral("from  Bd_用户注册 u  join  Bd_5用户菜单权限 m  on  lower(m.用户名称) = lower(u.用户名称)")};
}

QList<Table> tables()
{
    // The user fields come in this order: name, password, one flag per right, then the preferred
    // input method. adminRow below follows the same order.
    const QStringList& rights = DeliveredDatabase::rights();
    QList<FieldDef> userFields{text(QStringLiteral("用户名称"), 20), text(QStringLiteral("用户密码"), 50, false)};
    for (const QString& r : rights)
        userFields << flag(r);
    userFields << text(QStringLiteral("习惯输入法"), 50);

    const QString sys = QStringLiteral("系统管理"), tabs = QStringLiteral("系统表格"), fuel = QStringLiteral("付油管理"),
                  business = QStringLiteral("业务数据"), tools = QStringLiteral("工具");
    // Each item is a pair of main menu and submenu name. All five main menus in the main menu
    // table get their submenus here, in the order the menu shows them.
    QList<QStringList> items;
    for (const QString& c : {QStringLiteral("1建立系统表格"), QStringLiteral("系统参数"), QStringLiteral("修改密码"),
                             QStringLiteral("连接数据库"), QStringLiteral("初始化数据库"), QStringLiteral("备份数据库"),
                             QStringLiteral("恢复数据库"), QStringLiteral("压缩数据库")})
        items << QStringList{sys, c};
    for (const QString& c : {QStringLiteral("2建立系统主菜单"), QStringLiteral("3建立系统子菜单"), QStringLiteral("用户注册"),
                             QStringLiteral("5用户菜单权限"), QStringLiteral("4设置汇总项目"), QStringLiteral("企业信息设置"),
                             QStringLiteral("系统日志")})
        items << QStringList{tabs, c};
    for (const QString& c : {QStringLiteral("付油监控"), QStringLiteral("累计数据清零"), QStringLiteral("付油记录"),
                             QStringLiteral("客户名称"), QStringLiteral("品名设置"), QStringLiteral("模式设置")})
        items << QStringList{fuel, c};
    items << QStringList{business, QStringLiteral("销售记录")};
    for (const QString& c : {QStringLiteral("记事本"), QStringLiteral("计算器"), QStringLiteral("撤销"), QStringLiteral("关于"),
                             QStringLiteral("帮助")})
        items << QStringList{tools, c};

    // The password is left empty here because insertRows writes the hash of the empty password
    // into any password column, whatever the row holds.
    QStringList adminRow{QStringLiteral("admin"), QString()};
    for (int i = 0; i < rights.size(); ++i)
        adminRow << QStringLiteral("True");
    adminRow << QString();

    // admin gets every menu group, so the login view returns five rows for admin.
    QList<QStringList> adminGroups;
    for (const QString& g : {sys, tabs, fuel, business, tools})
        adminGroups << QStringList{QStringLiteral("admin"), g};

    // The sample business rows are dated on the day the database is created.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // create() writes the tables in this order; the loading-key table and the two journal tables
    // come last.
    return QList<Table>{
        {QStringLiteral("2建立系统主菜单"), {text(QStringLiteral("主菜单名称"), 30)},
         {{sys}, {tabs}, {fuel}, {business}, {tools}}},
        {QStringLiteral("3建立系统子菜单"), {text(QStringLiteral("主菜单名称"), 30), text(QStringLiteral("子菜单名称"), 30)}, items},
        {QStringLiteral("系统日志"),
         {text(QStringLiteral("操作人"), 20), text(QStringLiteral("操作类型"), 20), text(QStringLiteral("原始记录"), 8000)},
         {}},
        {QStringLiteral("用户注册"), userFields, {adminRow}},
        {QStringLiteral("5用户菜单权限"), {text(QStringLiteral("用户名称"), 20), text(QStringLiteral("主菜单名称"), 30)}, adminGroups},
        {QStringLiteral("4设置汇总项目"), {text(QStringLiteral("表格名称"), 30), text(QStringLiteral("汇总项目"), 100)},
         {{QStringLiteral("销售记录"), QStringLiteral("客户")},
          {QStringLiteral("销售记录"), QStringLiteral("客户,品名")},
          {QStringLiteral("付油记录"), QStringLiteral("客户名称,品名")}}},
        {QStringLiteral("企业信息设置"),
         {text(QStringLiteral("企业名称"), 50), text(QStringLiteral("地址"), 100), text(QStringLiteral("电话"), 30, false),
          text(QStringLiteral("联系人"), 20)},
         {{QStringLiteral("本公司"), QString(), QString(), QString()}}},
        {QStringLiteral("付油记录"),
         {text(QStringLiteral("客户名称"), 50), text(QStringLiteral("品名"), 50),
          field(QStringLiteral("重量"), QStringLiteral("Float"), QStringLiteral("8"), QStringLiteral("53"), false),
          text(QStringLiteral("模式"), 50), text(QStringLiteral("管道号"), 10, false), text(QStringLiteral("进出货"), 10),
          text(QStringLiteral("操作员"), 10), field(QStringLiteral("时间"), QStringLiteral("DateTime"), QStringLiteral("8")),
          text(QStringLiteral("备注"), 50)},
         {}},
        {QStringLiteral("客户名称"), {text(QStringLiteral("客户名称"), 50), text(QStringLiteral("简码"), 20, false)},
         {{QStringLiteral("北京燃气公司"), QStringLiteral("BJRQ")},
          {QStringLiteral("保定运输公司"), QStringLiteral("BDYS")},
          {QStringLiteral("上海化工厂"), QStringLiteral("SHHG")}}},
        {QStringLiteral("品名设置"), {text(QStringLiteral("品名"), 50), text(QStringLiteral("简码"), 20, false)},
         {{QStringLiteral("0号柴油"), QStringLiteral("0HCY")},
          {QStringLiteral("92号汽油"), QStringLiteral("92QY")},
          {QStringLiteral("95号汽油"), QStringLiteral("95QY")}}},
        {QStringLiteral("模式设置"), {text(QStringLiteral("模式"), 50), text(QStringLiteral("简码"), 20, false)},
         {{QStringLiteral("定量"), QStringLiteral("DL")}, {QStringLiteral("非定量"), QStringLiteral("FDL")}}},
        {QStringLiteral("销售记录"),
         {text(QStringLiteral("客户"), 30), text(QStringLiteral("品名"), 30),
          field(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4"), QStringLiteral("0"), false),
          field(QStringLiteral("单价"), QStringLiteral("Float"), QStringLiteral("4"), QStringLiteral("53"), false),
          field(QStringLiteral("日期"), QStringLiteral("DateTime"), QStringLiteral("8"), QStringLiteral("0"), false),
          flag(QStringLiteral("已结算")), text(QStringLiteral("备注"), 50)},
         {{QStringLiteral("北京燃气公司"), QStringLiteral("0号柴油"), QStringLiteral("12"), QStringLiteral("7.85"), today,
           QStringLiteral("True"), QString()},
          {QStringLiteral("保定运输公司"), QStringLiteral("92号汽油"), QStringLiteral("30"), QStringLiteral("8.12"), today,
           QStringLiteral("False"), QStringLiteral("月底结算")},
          {QStringLiteral("上海化工厂"), QStringLiteral("95号汽油"), QStringLiteral("8"), QStringLiteral("8.76"), today,
           QStringLiteral("False"), QString()},
          {QStringLiteral("北京燃气公司"), QStringLiteral("92号汽油"), QStringLiteral("20"), QStringLiteral("8.12"), today,
           QStringLiteral("True"), QString()}}},
        loadingKeys(),
    } + undoJournal();
}

// Builds one prepared insert and reuses it for every row. For three fields a, b, c it reads
// "insert into Bd_T (a,b,c) values (:B0,:B1,:B2)". A table with no rows runs no statement.
void insertRows(const QString& connection, const SqlDialect& dialect, const Table& t)
{
    if (t.rows.isEmpty())
        return;
    QStringList names, marks;
    for (int i = 0; i < t.fields.size(); ++i) {
        names << t.fields[i].name;
        marks << QStringLiteral(":B%1").arg(i);
    }
    Query q(connection);
    q.setSql(QStringLiteral("insert  into  Bd_") + t.name + QStringLiteral("  (") + names.join(',')
             + QStringLiteral(") values (") + marks.join(',') + ')');
    for (const QStringList& row : t.rows) {
        for (int i = 0; i < t.fields.size(); ++i) {
            // A short row gives null text for its missing trailing fields.
            const QString value = i < row.size() ? row[i] : QString();
            if (t.fields[i].isPasswordColumn()) {
                // The empty password, in the salted slow form of the databases this program creates.
                const QString empty = PasswordHash::make({}, PasswordHash::Form::Argon2id);
                if (empty.isEmpty())
                    throw DbError(QStringLiteral("密码无法加密（内存不足）"));
                q.setParam(marks[i], empty);
                continue;
            }
            // Every value is converted by the dialect for its field kind. A value that cannot be
            // converted throws with the dialect's message, so the caller's transaction rolls back.
            const InputValue v = dialect.convertInput(t.fields[i].kind(), value);
            if (!v.ok)
                throw DbError(v.error);
            q.setParam(marks[i], v.value);
        }
        q.execSql();
    }
}

// Definitions, data table, its indexes and rows.
void createTable(const QString& connection, const SqlDialect& dialect, const Table& t)
{
    // Each step needs the one before it. The definition table and any old data table are dropped
    // first, so calling this on an existing table replaces it and empties it.
    SchemaOperations::createDefinitionTable(connection, dialect, t.name);
    SchemaOperations::writeDefinitions(connection, t.name, t.fields);
    Query::exec(connection, dialect.dropTableIfExists(QStringLiteral("Bd_"), t.name));
    Query::exec(connection, dialect.createDataTable(t.name, t.fields));
    for (const QString& index : dialect.dataTableIndexes(t.name))
        Query::exec(connection, {index});
    // The unique index on 键 lets the engine reject a loading key that is stored twice.
    if (t.name == loadingKeysTable())
        Query::exec(connection, {QStringLiteral("create  unique  index  UX_Bd_%1_%2  on  Bd_%1 (%2)").arg(t.name, LoadingKeyField)});
    // For example, 8撤销内容 gets IX_Bd_8撤销内容_步骤 and IX_Bd_8撤销内容_行号.
    for (const auto& [table, column] : kJournalIndexes)
        if (t.name == table)
            Query::exec(connection, {QStringLiteral("create  index  IX_Bd_%1_%2  on  Bd_%1 (%2)").arg(table, column)});
    if (t.name == kJournalRows)
        Query::exec(connection, {journalPiecesIndex()});
    // Rows go in last, after the indexes, so the unique index checks them too.
    insertRows(connection, dialect, t);
}

// Runs the work in a transaction of its own, or in the caller's where one is
// open already (the engine then refuses a second begin).
void inOneTransaction(const QString& connection, const std::function<void()>& work)
{
    // false means the connection is only looked up, not opened.
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // When a transaction is already open, this returns false. This function then neither commits
    // nor rolls back, and the outer transaction decides.
    const bool inTransaction = db.transaction();
    try {
        work();
    } catch (...) {
        if (inTransaction)
            db.rollback();
        // Every exception is thrown on unchanged, after the rollback of a transaction this
        // function opened.
        throw;
    }
    if (inTransaction && !db.commit()) {
        // The error text is read before the rollback, which could replace the connection's last
        // error.
        const QString error = DbError::engineText(db.lastError());
        db.rollback();
        throw DbError(error);
    }
}

// Creates the tables in one transaction.
void createInTransaction(const QString& connection, const SqlDialect& dialect, const QList<Table>& list)
{
    // All the tables go in together: if one fails, none of them stays.
    inOneTransaction(connection, [&] {
        for (const Table& t : list)
            createTable(connection, dialect, t);
    });
}

} // namespace

QString loadingKeysTable()
{
    // Stored without the "Bd_"/"Bsys_" prefix, like every Table name here.
    return QStringLiteral("6付油记录键");
}

void ensureLoadingKeys(const QString& connection, const SqlDialect& dialect)
{
    // Only the data table is checked. When it is missing, createTable also replaces any Bsys_
    // definition table of the same name.
    if (SchemaOperations::tableExists(connection, dialect, QStringLiteral("Bd_") + loadingKeysTable()))
        return;
    createInTransaction(connection, dialect, {loadingKeys()});
}

namespace {

bool hasColumn(const QString& connection, const SqlDialect& dialect, const QString& table, const QString& column)
{
    // Column names are compared without regard to case.
    return UndoJournal::storedColumns(connection, dialect, table).contains(column, Qt::CaseInsensitive);
}

// A journal of an earlier version gets the columns it lacks, each added with its
// definition in one transaction: 部分 (it kept each row in one piece: 0 for the rows
// it holds, and the index of the pieces) and 至行号 (it kept an import's rows one by
// one: no range for the rows it holds). Its columns are read once.
void ensureJournalColumns(const QString& connection, const SqlDialect& dialect)
{
    // The columns are read once, before either column is added. That is why each add is tested
    // against this same list.
    const QString rows = QStringLiteral("Bd_") + kJournalRows;
    const QStringList present = UndoJournal::storedColumns(connection, dialect, rows);
    // Each missing column gets its own transaction. A failure rolls back only that column's
    // definition and data column, and the column is tried again on the next start.
    auto add = [&](const QString& column, const std::function<void()>& fill) {
        if (present.contains(column, Qt::CaseInsensitive))
            return;
        inOneTransaction(connection, [&] {
            // The definitions are read inside the transaction, so they match the table the column
            // is added to.
            QList<FieldDef> defs = SchemaOperations::readDefinitions(connection, kJournalRows);
            defs << number(column);
            SchemaOperations::writeDefinitions(connection, kJournalRows, defs);
            Query::exec(connection, {dialect.addColumn(rows, number(column))});
            if (fill)
                fill();
        });
    };
    add(kPiece, [&] {
        // Rows written before pieces existed count as piece 0. The pieces index only makes sense
        // once the column exists, so it is created here.
        Query::exec(connection, {QStringLiteral("update  ") + rows + QStringLiteral("  set  ") + kPiece + QStringLiteral(" = 0")});
        Query::exec(connection, {journalPiecesIndex()});
    });
    // No fill: the rows already there keep whatever value the dialect's added column gives them.
    add(kRangeEnd, {});
}

} // namespace

namespace {

// The first start with the journal: its command joins the menu group 工具 where there is one.
void addUndoMenuItem(const QString& connection, const SqlDialect& dialect)
{
    // A database without the submenu table gets no menu item and no error.
    if (!SchemaOperations::tableExists(connection, dialect, QStringLiteral("Bd_3建立系统子菜单")))
        return;
    Query menu(connection);
    menu.setSql(QStringLiteral("select  count(*)  from  Bd_3建立系统子菜单  where  子菜单名称 = :A"));
    menu.setParam(QStringLiteral("A"), QStringLiteral("撤销"));
    menu.open();
    // Any existing 撤销 item, under any main menu, stops the insert, so the item is never added
    // twice.
    if (menu.value(0).toInt() > 0)
        return;
    // The insert takes its main menu from Bd_2建立系统主菜单. Where there is no 工具 group, the select
    // finds no row and nothing is inserted.
    Query::exec(connection,
                {QStringLiteral("insert  into  Bd_3建立系统子菜单  (主菜单名称, 子菜单名称)"),
                 QStringLiteral("select  主菜单名称, :B  from  Bd_2建立系统主菜单  where  主菜单名称 = :A")},
                {{QStringLiteral(":A"), QStringLiteral("工具")}, {QStringLiteral(":B"), QStringLiteral("撤销")}});
}

} // namespace

void ensureUndoJournal(const QString& connection, const SqlDialect& dialect)
{
    // Only the journal tables that are missing get created; an existing one keeps its rows.
    QList<Table> missing;
    for (const Table& t : undoJournal())
        if (!SchemaOperations::tableExists(connection, dialect, QStringLiteral("Bd_") + t.name))
            missing << t;
    if (!missing.isEmpty()) {
        // The menu item is added only when tables were created. A user who removed the item from
        // an existing journal database does not get it back.
        createInTransaction(connection, dialect, missing);
        addUndoMenuItem(connection, dialect);
    }
    // This runs every time, so an older journal that already exists also gets its newer columns.
    ensureJournalColumns(connection, dialect);
}

void ensureUndoRight(const QString& connection, const SqlDialect& dialect)
{
    const QString users = QStringLiteral("Bd_用户注册");
    // rights().last() is 撤销. ensureUndoRight depends on it staying last in rights().
    const QString right = rights().last();
    // Nothing happens when there are no users yet, or when the right's column is already there, so
    // calling this again is harmless.
    if (!SchemaOperations::tableExists(connection, dialect, users) || hasColumn(connection, dialect, users, right))
        return;
    inOneTransaction(connection, [&] {
        QList<FieldDef> defs = SchemaOperations::readDefinitions(connection, QStringLiteral("用户注册"));
        defs << flag(right);
        SchemaOperations::writeDefinitions(connection, QStringLiteral("用户注册"), defs);
        // The view is dropped before the column is added and created again afterwards. Its column
        // list then comes from rights() and includes the new right.
        Query::exec(connection, {QStringLiteral("drop  view  VIEW11")});
        Query::exec(connection, {dialect.addColumn(users, flag(right))});
        // admin has every right.
        Query::exec(connection, {QStringLiteral("update  ") + users + QStringLiteral("  set  ") + right
                                 + QStringLiteral(" = 1  where  lower(用户名称) = 'admin'")});
        Query::exec(connection, loginView());
    });
}

bool exists(const QString& connection, const SqlDialect& dialect)
{
    // Only the main menu table is looked at. A database holding just that table counts as
    // existing.
    return SchemaOperations::tableExists(connection, dialect, QStringLiteral("Bd_2建立系统主菜单"));
}

void create(const QString& connection, const SqlDialect& dialect)
{
    // The view is created in the same transaction, after the tables it reads.
    inOneTransaction(connection, [&] {
        for (const Table& t : tables())
            createTable(connection, dialect, t);
        // One row per user and permitted menu group, with the user's rights.
        Query::exec(connection, loginView());
    });
}

void restoreAdmin(const QString& connection, const SqlDialect& dialect)
{
    // t is a copy, so its rows can be narrowed to admin's rows without changing the delivered
    // list.
    for (Table t : tables()) {
        // Only the user table and the user menu group table are handled. Each is checked and
        // filled on its own, and there is no transaction around the two.
        if (t.name != QStringLiteral("用户注册") && t.name != QStringLiteral("5用户菜单权限"))
            continue;
        Query q(connection);
        q.setSql(QStringLiteral("select  count(*)  from  Bd_") + t.name + QStringLiteral("  where  lower(用户名称) = 'admin'"));
        q.open();
        // Any admin row, in any case of the name, leaves that table as it is. Admin's existing
        // rights and groups are not completed.
        if (q.value(0).toInt() > 0)
            continue;
        QList<QStringList> adminRows;
        for (const QStringList& row : t.rows)
            if (row.value(0) == QStringLiteral("admin"))
                adminRows << row;
        t.rows = adminRows;
        // Goes through insertRows, so the password is written as the hash of the empty password.
        insertRows(connection, dialect, t);
    }
}

QString ensure(const QString& connection, const SqlDialect& dialect)
{
    // Only DbError is caught and turned into its message; any other exception goes to the caller.
    // An existing database gives the empty text without any change.
    try {
        if (!exists(connection, dialect))
            create(connection, dialect);
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

} // namespace DeliveredDatabase
