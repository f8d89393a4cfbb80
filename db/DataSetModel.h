#pragma once

#include "DbError.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QSqlQuery;

// A grid model over a select statement that never holds the whole result.
// Rows are read through a forward cursor in pages of PageSize rows and kept
// in a small cache; a page that was dropped is read again by running the
// statement anew. The row count comes from a separate count statement when
// one is given; without it the model grows as the view asks for more rows.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageSize = 256;
    static constexpr int MaxCachedPages = 64;

    explicit DataSetModel(const QString& connectionName = QStringLiteral("DE_Voz"), QObject* parent = nullptr);
    ~DataSetModel() override;

    // Where the engine ends an open cursor as soon as another statement runs on
    // the same connection, models on that connection read through a connection
    // of their own, cloned from it. Set once per connection by its owner.
    static void setOwnReaderConnection(const QString& connectionName, bool ownReader);

    // Runs the statement (throws DbError). countStatement may be empty.
    void setQuery(const QString& statement, const QMap<QString, QVariant>& params = {},
                  const QString& countStatement = {});
    void clear();
    // Runs the same statement again, for example after rows were changed.
    void reload();

    QString statement() const { return m_statement; }
    QStringList columnNames() const;
    int columnIndex(const QString& name) const { return m_record.indexOf(name); }
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const;
    QList<QVariant> rowValues(int row) const;
    bool isCountKnown() const { return m_countKnown; }

    // Changes how values look in the grid (for example two decimals for Float fields).
    using Formatter = std::function<QVariant(int column, const QVariant& value)>;
    void setFormatter(Formatter f) { m_formatter = std::move(f); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Closes the connection of its own that the model reads through (where it has
    // one), so that the next read opens a fresh one: after the database was
    // reached again through a reopened connection.
    void dropOwnReader() { dropReader(); }

    // Pages read from the database since the last setQuery (for tests and benchmarks).
    int pagesRead() const { return m_pagesRead; }

private:
    using Row = QList<QVariant>;
    using Page = QList<Row>;

    void restartCursor() const;
    QSqlDatabase readerDatabase() const;
    void dropReader();
    const Page* page(int pageIndex) const;
    bool readPage(int pageIndex, Page* out) const;
    void remember(int pageIndex, Page&& p) const;

    QString m_connectionName;
    QString m_statement;
    QString m_countStatement;
    QMap<QString, QVariant> m_params;
    QSqlRecord m_record;
    int m_rowCount = 0;
    bool m_countKnown = false;
    bool m_atEnd = false;   // the cursor has passed the last row (incremental mode)
    Formatter m_formatter;

    mutable QString m_readerName;   // own reading connection, when the engine needs one
    mutable std::unique_ptr<QSqlQuery> m_cursor;
    mutable int m_cursorRow = 0;   // index of the row the cursor gives next
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_recent;   // page indexes, most recent last
    mutable int m_pagesRead = 0;
};
