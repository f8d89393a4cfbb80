/*
 * Streams a statement's rows from QueryStream into an ExportTable and hands it to exportTable for
 * the chosen format. The caller's columns are checked against the statement's width, and each gets
 * a kind: the caller's field type if the name matches, else the engine's type. Two row callbacks,
 * QVariant rows and raw cells, share one counter and the cancel and failure flags. rowsEnded turns
 * those flags into the returned error.
 */
#include "TableExport.h"

#include "db/DbError.h"
#include "db/QueryStream.h"

#include <QFileInfo>

namespace TableExport {

using namespace tabulon::spreadsheet;

namespace {

// The tick callback is consulted once every 256 rows, not on each row.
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
    std::unique_ptr<QueryStream> rows;
    try {
        rows = QueryStream::open(source.connection, source.statement);
    } catch (const DbError& e) {
        // A statement that cannot be opened is reported as a write failure carrying the engine's
        // message.
        return SheetError::make(SheetError::WriteFailed, e.message());
    }
    const QStringList names = rows->columnNames();
    const QList<QMetaType> engineTypes = rows->columnTypes();

    // Keys are upper-cased here and names are upper-cased at lookup, so "Name" and "NAME" match.
    QHash<QString, FieldType> types;
    for (auto it = source.fieldTypes.cbegin(); it != source.fieldTypes.cend(); ++it)
        types.insert(it.key().toUpper(), it.value());

    ExportTable table;
    QList<int> fields;
    for (const Column& c : source.columns) {
        // A column index outside the statement's result is dropped silently, and so it never
        // reaches fields or the file.
        if (c.field < 0 || c.field >= names.size())
            continue;
        const auto typed = types.constFind(names.at(c.field).toUpper());
        const ColumnKind kind = typed != types.cend() ? kindOf(*typed) : kindOf(engineTypes.at(c.field));
        table.columns.append({c.title, kind});
        fields.append(c.field);
    }
    // The title is the file name without its extensions, e.g. "report" for "C:/x/report.tar.csv"
    // gives "report.tar"; completeBaseName drops only the last suffix.
    table.documentTitle = QFileInfo(path).completeBaseName();

    // These are captured by reference in the callbacks below, so they must outlive exportTable,
    // which they do as locals of this call.
    int done = 0;
    bool stopped = false;
    QString failure;
    QVariantList values;
    table.rows = [&](QVariantList& row) {
        if (stopped || !failure.isEmpty())
            return false;
        try {
            if (!rows->next(values))
                return false;
        } catch (const DbError& e) {
            failure = e.message();
            return false;
        }
        row.resize(fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i)
            row[i] = values.at(fields.at(i));
        // With 256 rows per tick, tick is called at 256, 512, and so on. A false answer sets
        // stopped, but this row is still delivered; the next call returns false.
        if (++done % kTickRows == 0 && tick && !tick(done))
            stopped = true;
        return true;
    };
    // The text formats take the engine's values as they come. A Boolean the engine types as such
    // reads as true/false where it is shown as text, as its QVariant does.
    QList<bool> booleanText;
    // Marks a column whose engine type is Bool but whose kind is Text or DateTime. Its raw integer
    // cells are rewritten below as the text "true" or "false".
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const ColumnKind kind = table.columns.at(i).kind;
        booleanText.append(engineTypes.at(fields.at(i)).id() == QMetaType::Bool
                           && (kind == ColumnKind::Text || kind == ColumnKind::DateTime));
    }
    QList<QueryStream::Cell> cells;
    table.rawRows = [&](QList<RawCell>& row) {
        if (stopped || !failure.isEmpty())
            return false;
        try {
            if (!rows->nextCells(cells))
                return false;
        } catch (const DbError& e) {
            failure = e.message();
            return false;
        }
        row.resize(fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QueryStream::Cell& cell = cells.at(fields.at(i));
            RawCell& raw = row[i];
            // The cell type is cast by value, so the two enums must keep matching numbers for Text
            // and Real.
            static_assert(int(RawCell::Text) == int(QueryStream::Cell::Text) && int(RawCell::Real) == int(QueryStream::Cell::Real));
            raw.type = RawCell::Type(cell.type);
            raw.integer = cell.integer;
            raw.real = cell.real;
            raw.text = cell.text;
            if (booleanText.at(i) && cell.type == QueryStream::Cell::Integer) {
                raw.type = RawCell::Text;
                raw.text = cell.integer ? QByteArrayView("true") : QByteArrayView("false");
            }
        }
        if (++done % kTickRows == 0 && tick && !tick(done))
            stopped = true;
        return true;
    };
    // A cancel is reported ahead of a read failure. With neither, the empty SheetError lets the
    // export finish.
    table.rowsEnded = [&]() -> SheetError {
        if (stopped)
            return SheetError::make(SheetError::Cancelled, QStringLiteral("导出已取消"));
        if (!failure.isEmpty())
            return SheetError::make(SheetError::WriteFailed, QStringLiteral("读取数据时出错：") + failure);
        return {};
    };
    return exportTable(table, path, format);
}

} // namespace TableExport
