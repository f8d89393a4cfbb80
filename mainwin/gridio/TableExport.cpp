#include "TableExport.h"

#include "db/DbError.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace TableExport {

using namespace tabulon::spreadsheet;

namespace {

constexpr int kTickRows = 256;

ColumnKind kindOf(FieldType type)
{
    switch (type) {
    case FieldType::Int: return ColumnKind::Integer;
    case FieldType::Float: return ColumnKind::Float;
    case FieldType::DateTime: return ColumnKind::DateTime;
    case FieldType::Boolean: return ColumnKind::Boolean;
    case FieldType::VarChar:
    case FieldType::Image:
    case FieldType::Unknown: break;
    }
    return ColumnKind::Text;
}

// A column the engine describes but the caller did not type (for example a count).
ColumnKind kindOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return ColumnKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return ColumnKind::Float;
    case QMetaType::QDateTime:
    case QMetaType::QDate: return ColumnKind::DateTime;
    case QMetaType::Bool: return ColumnKind::Boolean;
    default: return ColumnKind::Text;
    }
}

} // namespace

SheetError write(const Source& source, const QString& path, ExportFormat format, const Tick& tick)
{
    QSqlQuery cursor(QSqlDatabase::database(source.connection, false));
    cursor.setForwardOnly(true);
    if (!cursor.exec(source.statement))
        return SheetError::make(SheetError::WriteFailed, DbError::engineText(cursor.lastError()));
    const QSqlRecord record = cursor.record();

    QHash<QString, FieldType> types;
    for (auto it = source.fieldTypes.cbegin(); it != source.fieldTypes.cend(); ++it)
        types.insert(it.key().toUpper(), it.value());

    ExportTable table;
    QList<int> fields;
    for (const Column& c : source.columns) {
        if (c.field < 0 || c.field >= record.count())
            continue;
        const auto typed = types.constFind(record.fieldName(c.field).toUpper());
        const ColumnKind kind = typed != types.cend() ? kindOf(*typed) : kindOf(record.field(c.field).metaType());
        table.columns.append({c.title, kind});
        fields.append(c.field);
    }
    table.documentTitle = QFileInfo(path).completeBaseName();

    int rows = 0;
    bool stopped = false;
    table.rows = [&](QVariantList& row) {
        if (stopped || !cursor.next())
            return false;
        row.clear();
        for (int f : fields)
            row.append(cursor.value(f));
        if (++rows % kTickRows == 0 && tick && !tick(rows))
            stopped = true;
        return true;
    };
    table.rowsEnded = [&]() -> SheetError {
        if (stopped)
            return SheetError::make(SheetError::Cancelled, QStringLiteral("导出已取消"));
        if (cursor.lastError().isValid())
            return SheetError::make(SheetError::WriteFailed,
                                    QStringLiteral("读取数据时出错：") + DbError::engineText(cursor.lastError()));
        return {};
    };
    return exportTable(table, path, format);
}

} // namespace TableExport
