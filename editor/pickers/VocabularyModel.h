#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The rows of a word list for the vocabulary picker: the word (first column of
// the statement) and its code 简码. Rows are live: insert, change and delete
// write to the word list's table when a row is posted or deleted. The table is
// the one the statement selects from; the rows are found again by their key
// 编号. Failures throw DbError (a window shows them).
class VocabularyModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit VocabularyModel(const QString& connection, QObject* parent = nullptr);

    // Runs the statement (throws DbError).
    void open(const QString& statement);

    QString table() const { return m_table; }
    QString wordColumn() const { return m_wordColumn; }
    // Whether rows can be written: the table and both columns are known.
    bool canWrite() const { return !m_table.isEmpty() && !m_wordColumn.isEmpty() && m_hasCode; }

    QString word(int row) const;
    QString code(int row) const;
    bool isDirty(int row) const;
    bool hasDirtyRow() const { return dirtyRow() >= 0; }
    int dirtyRow() const;

    // A new row at the end, not yet stored; returns its index.
    int appendRow(const QString& word = {}, const QString& code = {});
    // Stores the row: an insert for a new row, an update for a changed one.
    void post(int row);
    // Forgets the row's unposted changes (a new row disappears).
    void cancel(int row);
    // Deletes the row from the table and from the list.
    void remove(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The table a statement selects from, when it is a plain name.
    static QString tableOf(const QString& statement);

private:
    struct Row {
        QString word;
        QString code;
        QString storedWord;
        QString storedCode;
        qlonglong key = -1;   // 编号, -1 until known
        bool isNew = false;
        bool dirty = false;
    };

    qlonglong keyOf(const Row& r) const;
    void checkWritable() const;

    QList<Row> m_rows;
    QString m_connection;
    QString m_table;
    QString m_wordColumn;
    bool m_hasCode = false;
};
