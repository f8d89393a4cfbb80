#pragma once

#include "DbError.h"
#include "QueryShape.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <functional>

class DataSetCounter;
class QSqlQuery;
class SqlDialect;

// A grid model over a select statement that never holds the whole result.
//
// Rows are read in pages of PageSize rows, each by a statement of its own
// that asks the engine for exactly that window and is read to its end, so no
// statement stays open between two reads. Where the statement's order is
// unique (its ORDER BY ends with a unique column, or the model's unique key
// can be added to it), a page next to one already read is asked for by its
// order key (the rows after the last row of the page before, or before the
// first row of the page after, the latter in reverse order); any other page
// by its position counted from the start or, reversed, from the end, so the
// last rows come at once. A statement that limits itself to a few rows is read
// whole. The most recent MaxCachedPages pages are kept.
//
// The row count comes from a count statement: given, or counted in the
// background on a connection and thread of its own while the grid already
// shows the first page; until it arrives the model grows as the view asks.
//
// A read that fails is reported once (readFailed, lastError); the model then
// reads nothing more until the statement runs again, and never takes the
// failure for the end of the rows.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageSize = 256;
    static constexpr int MaxCachedPages = 128;
    // A statement limited to at most this many rows ("top N") is read whole.
    static constexpr int WholeReadLimit = 4096;

    explicit DataSetModel(const QString& connectionName = QStringLiteral("DE_Voz"), QObject* parent = nullptr);
    ~DataSetModel() override;

    // Where the engine ends an open cursor as soon as another statement runs on
    // the same connection, models on that connection read through a connection
    // of their own, cloned from it. Set once per connection by its owner.
    static void setOwnReaderConnection(const QString& connectionName, bool ownReader);

    // The engine's forms of windows and counts; without one, the forms that
    // SQLite and PostgreSQL share.
    void setDialect(const SqlDialect* dialect) { m_dialect = dialect; }
    // A column whose value differs in every row of the statements to come (the
    // table's key). It completes an order whose values repeat, so that any
    // page can be asked for from the page before or after it.
    void setUniqueKey(const QString& column) { m_uniqueKey = column; }
    // Counts in the background instead of growing until the end is read.
    void setBackgroundCount(bool on) { m_backgroundCount = on; }
    // How many pages are kept (MaxCachedPages unless set).
    void setMaxCachedPages(int pages) { m_maxPages = qMax(1, pages); }

    // Runs the statement (throws DbError): reads the first page and starts the
    // count. countStatement, when given, is run at once instead.
    void setQuery(const QString& statement, const QMap<QString, QVariant>& params = {},
                  const QString& countStatement = {});
    void clear();
    // Runs the same statement again, for example after rows were changed.
    void reload();

    QString statement() const { return m_statement; }
    QStringList columnNames() const;
    int columnIndex(const QString& name) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const;
    QList<QVariant> rowValues(int row) const;

    bool isCountKnown() const { return m_countKnown; }
    // Rows a client-side sort can take without reading more: every row read
    // when the whole result was read, else the pages up to the rows shown;
    // never more than the pages kept.
    Q_INVOKABLE int sortableRows(int shownRows) const;
    // Waits for the count (counting now when nobody counts). keepWaiting is
    // called every few milliseconds and may give up by returning false.
    // True when the count is known.
    bool waitForCount(const std::function<bool()>& keepWaiting = {});

    // The engine's text of the last failed read since the statement ran, or empty.
    QString lastError() const { return m_lastError; }
    bool hasFailed() const { return !m_lastError.isEmpty(); }

    // A row of the result was deleted from its table: it keeps its row number
    // here, and rows read later are placed around it.
    void rowDeleted(int row);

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

    // Page statements run since the last setQuery, and the time spent in the
    // model's statements since it was made (for tests and benchmarks).
    int pagesRead() const { return m_pagesRead; }
    double statementMs() const { return m_statementNs / 1e6; }
    // When the model's last statement had all its rows read, in nanoseconds of
    // std::chrono::steady_clock (for benchmarks: the rows in the model, before any paint).
    qint64 lastReadAtNs() const { return m_lastReadAtNs; }

signals:
    // The number of rows became known (counted, or the last row was read).
    void countKnown(int rows);
    // A read failed; sent once per failure, after the call that met it returned.
    void readFailed(const QString& message);

private:
    enum class Mode { Whole, Keyset, Position };
    struct Key {
        QString reference;   // as the page statements name it
        int column = -1;     // in the rows read
        bool descending = false;
        QueryShape::Nulls nulls = QueryShape::Nulls::Default;
    };
    struct Page {
        int first = 0;           // row number of cells' first row
        int rows = 0;
        QList<QVariant> cells;   // rows * full column count
    };
    // The order values of the first and last rows of a page read, kept after
    // the page itself is dropped.
    struct Anchor {
        int firstRow = -1;
        QList<QVariant> first;
        int lastRow = -1;
        QList<QVariant> last;
    };
    using Rows = QList<QList<QVariant>>;

    void plan();
    QString windowClause(int rows, int offset, bool ordered) const;
    QString countStatementOf() const;
    QString orderText(bool reversed) const;
    QString keysetWhere(const QList<QVariant>& boundary, bool forward, int region, QMap<QString, QVariant>* params) const;
    bool nullsAfter(const Key& key, bool forward) const;
    bool usableBoundary(const QList<QVariant>& values) const;
    QList<QVariant> keyValues(const QList<QVariant>& row) const;

    QSqlDatabase readerDatabase() const;
    void dropReader();
    Rows run(const QString& statement, const QMap<QString, QVariant>& extra, QSqlRecord* record = nullptr,
             bool isPage = true) const;
    QString positionStatement(bool reversed, int rows, int offset) const;
    Rows readAfter(const QList<QVariant>& boundary, int count, bool forward) const;
    void readPage(int pageIndex) const;
    void store(int pageIndex, int first, int last, const Rows& rows, bool alignEnd) const;
    const Page* page(int pageIndex) const;
    void fail(const QString& message) const;

    int holesBetween(int first, int last) const;   // inclusive
    bool onlyHolesBetween(int first, int last) const;   // exclusive bounds

    void startCount(const QString& countStatement);
    void counted(quint64 id, qint64 count, const QString& error);
    void applyCount(qint64 count);

    QString m_connectionName;
    const SqlDialect* m_dialect = nullptr;
    QString m_uniqueKey;
    bool m_backgroundCount = false;
    int m_maxPages = MaxCachedPages;

    QString m_statement;
    QString m_countStatement;
    QMap<QString, QVariant> m_params;
    QueryShape m_shape;
    Mode m_mode = Mode::Whole;
    QString m_inner;          // what page statements select from
    QList<Key> m_keys;
    QList<QueryShape::OrderItem> m_order;   // Position mode: the statement's own order
    QStringList m_hiddenAliases;            // order values selected for the keys only
    QSqlRecord m_record;      // visible columns
    int m_columns = 0;        // columns read, hidden ones included
    int m_rowCount = 0;
    bool m_countKnown = false;
    bool m_endSeen = false;   // growing without a count: the last row was read
    bool m_allRead = false;   // every row of the result was read (none counted)
    int m_generation = 0;
    Formatter m_formatter;

    DataSetCounter* m_counter = nullptr;
    quint64 m_countRequest = 0;

    mutable QString m_readerName;   // own reading connection, when the engine needs one
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_recent;    // page indexes, most recent last
    mutable QHash<int, Anchor> m_anchors;
    mutable int m_nullsFirst = -1;  // the engine sorts NULL before values in ascending order (-1: not asked yet)
    mutable int m_pagesRead = 0;
    mutable qint64 m_statementNs = 0;
    mutable qint64 m_lastReadAtNs = 0;
    mutable QString m_lastError;
    QList<int> m_holes;             // deleted rows, sorted
};
