#pragma once

#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// A statement's rows read once, forward, as fast as the engine hands them out
// (for writing every row to a file): SQLite's rows straight from its own
// statement, PostgreSQL's through COPY, any other engine through a forward
// cursor. Values come as the driver would give them: NULL as a null QVariant,
// whole numbers as qlonglong, other numbers as double, text as QString.
// Failures throw DbError with the engine's text.
class QueryStream {
public:
    // Runs the statement (no parameters) on the connection.
    static std::unique_ptr<QueryStream> open(const QString& connection, const QString& statement);
    virtual ~QueryStream() = default;

    QStringList columnNames() const { return m_names; }
    // The engine's type of each column (as the driver would report it).
    QList<QMetaType> columnTypes() const { return m_types; }
    int columnCount() const { return int(m_names.size()); }

    // A value as the engine handed it out, read without a QVariant.
    struct Cell {
        enum Type : quint8 { Null, Integer, Real, Text };
        Type type = Null;
        qint64 integer = 0;   // also a Boolean (0 or 1)
        double real = 0;
        QByteArrayView text;  // UTF-8; valid until the next row is read
    };

    // The next row, one cell per column; false after the last.
    virtual bool nextCells(QList<Cell>& row) = 0;
    // The same as values (one per column).
    bool next(QVariantList& row);

protected:
    QStringList m_names;
    QList<QMetaType> m_types;

private:
    QList<Cell> m_cells;
};
