#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The parts of a select statement that reading it in windows needs: its
// trailing ORDER BY, a leading TOP or a trailing LIMIT/OFFSET, whether it is
// a compound select (UNION ...), and the select list of its first select.
// Quoted texts, quoted names, comments and parentheses are skipped, so only
// the statement's own top level counts.
struct QueryShape {
    enum class Nulls { Default, First, Last };

    struct OrderItem {
        QString expression;        // as written, without direction
        bool descending = false;
        Nulls nulls = Nulls::Default;
        QString name;              // last part of a plain (maybe qualified) column name; empty for expressions
        int ordinal = 0;           // "order by 2"; 0 otherwise
        bool collated = false;     // carries a COLLATE
    };

    struct SelectItem {
        QString expression;
        QString outputName;        // the alias or the column's name; empty when unknown
        bool star = false;         // "*" or "t.*"
    };

    bool isSelect = false;         // starts with SELECT (else nothing below is filled)
    bool compound = false;         // UNION, INTERSECT or EXCEPT at the top level
    bool distinct = false;
    bool grouped = false;          // GROUP BY in the first select
    bool limited = false;          // TOP, LIMIT or OFFSET: the statement picks part of its rows
    qint64 limit = -1;             // N of "top N" / "limit N" when it is a number
    QList<OrderItem> order;        // the trailing ORDER BY
    QList<SelectItem> selectList;  // of the first select

    // The statement without a trailing ";".
    QString statement;
    // The statement without its trailing ORDER BY and LIMIT/OFFSET (the whole
    // statement when it is limited: then the order picks the rows).
    QString body;
    // What a count needs: the body, or the statement itself when it is limited.
    QString countable() const { return limited ? statement : body; }
    // "select count(*) from ..." with the body's own FROM and WHERE, where the
    // select list is plain columns (no function, no DISTINCT, no grouping, one
    // select, no limit); empty otherwise.
    QString plainCount() const;

    // The select list holds a column of this name (or "*").
    bool outputs(const QString& name) const;
    // The body with further result columns "<expression> as <alias>" after the
    // first select's list; empty when the statement cannot take them (compound,
    // DISTINCT, or no place found).
    QString withExtraColumns(const QList<QPair<QString, QString>>& expressionsAndAliases) const;

    static QueryShape parse(const QString& statement);

private:
    int m_selectListEnd = -1;      // offset in `body` where extra columns go
    bool m_plainList = false;      // the select list names columns only
};
