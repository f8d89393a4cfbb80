/*
 * Reads the outline of a SELECT statement without a full grammar. A tokenizer tags each token with
 * its kind, its character span and its parenthesis depth, and parse() looks only at top-level
 * tokens to find set operators, the trailing ORDER BY, limit clauses, and the first arm's select
 * list and where it ends. These fill the shape's flags, select items and order items, and body is
 * the statement without its trailing order or tail. withExtraColumns and plainCount rewrite body
 * using the recorded select-list end offset, and they return an empty string whenever the shape
 * rules the rewrite out.
 */
#include "QueryShape.h"

namespace {

enum class Kind { Word, Number, Text, QuotedName, Punct };

// start and end are offsets into the text given to tokens(), so textOf and unquoted can cut the
// original text, with its case and spacing.
struct Token {
    Kind kind;
    int start;
    int end;     // one past the last character
    int depth;   // parentheses around it
    QString upper;   // words upper-cased, punctuation as is
};

bool isWordChar(QChar c)
{
    // Every non-ASCII character counts as part of a word, so unquoted names in other scripts form
    // one token; '$' does too.
    return c.isLetterOrNumber() || c == '_' || c == '$' || c.unicode() >= 128;
}

QList<Token> tokens(const QString& s)
{
    QList<Token> out;
    int depth = 0;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s.at(i + 1) == '-') {
            while (i < n && s.at(i) != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s.at(i + 1) == '*') {
            // An unclosed block comment swallows the rest of the text.
            const int close = int(s.indexOf(QLatin1String("*/"), i + 2));
            i = close < 0 ? n : close + 2;
            continue;
        }
        const int start = i;
        // Strings in single quotes and names in double quotes, backquotes or brackets run to their
        // closing character, and a doubled closer stays inside, so 'it''s' is one Text token; an
        // unclosed one runs to the end.
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const QChar close = c == '[' ? QChar(']') : c;
            ++i;
            while (i < n) {
                if (s.at(i) == close) {
                    if (i + 1 < n && s.at(i + 1) == close) {   // doubled: part of the text
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            i = qMin(n, i + 1);
            // Text and QuotedName tokens keep upper empty, so no keyword comparison ever matches
            // them.
            out.append({c == '\'' ? Kind::Text : Kind::QuotedName, start, i, depth, {}});
            continue;
        }
        // Letters and dots continue a number, so "1.5e3" is a single token.
        if (c.isDigit()) {
            while (i < n && (s.at(i).isLetterOrNumber() || s.at(i) == '.'))
                ++i;
            out.append({Kind::Number, start, i, depth, s.mid(start, i - start)});
            continue;
        }
        if (isWordChar(c)) {
            while (i < n && isWordChar(s.at(i)))
                ++i;
            out.append({Kind::Word, start, i, depth, s.mid(start, i - start).toUpper()});
            continue;
        }
        if (c == '(') {
            // An opening parenthesis takes the depth outside it, and a closing one lowers the
            // depth before it is stored, so both carry the surrounding depth: in "count(*)" the
            // word and both parentheses are at depth 0 and '*' is at depth 1.
            out.append({Kind::Punct, start, i + 1, depth, QStringLiteral("(")});
            ++depth;
            ++i;
            continue;
        }
        if (c == ')') {
            // qMax keeps an unmatched ')' from making the depth negative.
            depth = qMax(0, depth - 1);
            out.append({Kind::Punct, start, i + 1, depth, QStringLiteral(")")});
            ++i;
            continue;
        }
        if (c == ':' && i + 1 < n && s.at(i + 1) == ':') {
            out.append({Kind::Punct, start, i + 2, depth, QStringLiteral("::")});
            i += 2;
            continue;
        }
        // A parameter keeps its colon and original case in upper, so it never equals a keyword,
        // and plainName can refuse it.
        if (c == ':' && i + 1 < n && isWordChar(s.at(i + 1))) {   // a named parameter
            ++i;
            while (i < n && isWordChar(s.at(i)))
                ++i;
            out.append({Kind::Word, start, i, depth, s.mid(start, i - start)});
            continue;
        }
        // Any other character, such as ',', '.' or '*', becomes a one-character Punct.
        out.append({Kind::Punct, start, i + 1, depth, QString(c)});
        ++i;
    }
    return out;
}

bool isName(const Token& t)
{
    return t.kind == Kind::Word || t.kind == Kind::QuotedName;
}

QString unquoted(const QString& s, const Token& t)
{
    // Quoted names lose their outer characters and have doubled closers halved, so "a""b" gives
    // a"b and [x]]y] gives x]y; other kinds come back as written.
    const QString text = s.mid(t.start, t.end - t.start);
    if (t.kind != Kind::QuotedName || text.size() < 2)
        return text;
    const QChar close = text.back();
    QString inner = text.mid(1, text.size() - 2);
    inner.replace(QString(2, close), QString(close));
    return inner;
}

// Words that end an expression but are no alias.
bool isReservedTail(const QString& upper)
{
    static const QStringList words{QStringLiteral("END"),   QStringLiteral("NULL"), QStringLiteral("TRUE"),
                                   QStringLiteral("FALSE"), QStringLiteral("ASC"),  QStringLiteral("DESC"),
                                   QStringLiteral("AND"),   QStringLiteral("OR"),   QStringLiteral("NOT"),
                                   QStringLiteral("IS"),    QStringLiteral("IN"),   QStringLiteral("LIKE"),
                                   QStringLiteral("ELSE"),  QStringLiteral("THEN"), QStringLiteral("WHEN")};
    return words.contains(upper);
}

// "a", "t.a", "s.t.a" (names joined by dots): the last part; empty otherwise.
QString plainName(const QString& s, const QList<Token>& ts, int from, int to)
{
    // A chain of k names joined by dots has 2k - 1 tokens, so an even count cannot be one; "t.a"
    // gives "a", and "t.*" gives empty because '*' is not a name.
    if (to <= from || (to - from) % 2 == 0)
        return {};
    for (int i = from; i < to; ++i) {
        const bool namePos = (i - from) % 2 == 0;
        if (namePos ? !isName(ts[i]) : ts[i].upper != QLatin1String("."))
            return {};
        if (namePos && ts[i].kind == Kind::Word && ts[i].upper.startsWith(':'))
            return {};   // a parameter
    }
    return unquoted(s, ts[to - 1]);
}

QString textOf(const QString& s, const QList<Token>& ts, int from, int to)
{
    if (to <= from)
        return {};
    // The slice runs from the first token's start to the last token's end, so any spacing and
    // comments between them are kept.
    return s.mid(ts[from].start, ts[to - 1].end - ts[from].start);
}

} // namespace

bool QueryShape::outputs(const QString& name) const
{
    // A star item counts as producing any name, since its columns are not known here.
    for (const SelectItem& item : selectList)
        if (item.star || item.outputName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString QueryShape::withExtraColumns(const QList<QPair<QString, QString>>& expressionsAndAliases) const
{
    if (compound || distinct || m_selectListEnd < 0)
        return {};
    QString extra;
    for (const auto& [expression, alias] : expressionsAndAliases)
        extra += QStringLiteral(", ") + expression + QStringLiteral(" as ") + alias;
    QString out = body;
    // The extras go where the select list ends: "select a from t" with ("b+1", "x") becomes
    // "select a , b+1 as x from t".
    out.insert(m_selectListEnd, extra + QLatin1Char(' '));
    return out;
}

QString QueryShape::plainCount() const
{
    // Counting is offered only when each item is a star or a plain name and nothing groups,
    // removes duplicates or limits; then "select a, t.b from t where c=1" gives "select count(*)
    // from t where c=1".
    if (!isSelect || compound || distinct || grouped || limited || !m_plainList || m_selectListEnd < 0)
        return {};
    const QString rest = body.mid(m_selectListEnd);
    // Requiring the text after the list to start with "from" turns away a list that ends at INTO
    // or at the arm's end.
    if (!rest.startsWith(QLatin1String("from"), Qt::CaseInsensitive))
        return {};
    return QStringLiteral("select count(*) ") + rest;
}

QueryShape QueryShape::parse(const QString& text)
{
    QueryShape shape;
    QString s = text;
    // Trailing blanks and semicolons.
    while (!s.isEmpty() && (s.back().isSpace() || s.back() == ';'))
        s.chop(1);
    shape.statement = s;
    shape.body = s;
    const QList<Token> ts = tokens(s);
    // Text that does not start with SELECT, a WITH query for example, keeps isSelect false, and
    // body is the whole statement.
    if (ts.isEmpty() || ts.first().upper != QLatin1String("SELECT"))
        return shape;
    shape.isSelect = true;
    const int n = int(ts.size());

    // Top-level markers.
    int firstCompound = -1;
    int orderBy = -1;   // index of ORDER
    int tail = -1;      // index of LIMIT / OFFSET / FETCH / FOR after the order
    for (int i = 0; i < n; ++i) {
        const Token& t = ts[i];
        // Only depth-0 words count, so UNION, ORDER BY or LIMIT inside a subquery are ignored.
        if (t.depth != 0 || t.kind != Kind::Word)
            continue;
        if (t.upper == QLatin1String("UNION") || t.upper == QLatin1String("INTERSECT")
            || t.upper == QLatin1String("EXCEPT") || t.upper == QLatin1String("MINUS")) {
            if (firstCompound < 0)
                firstCompound = i;
            shape.compound = true;
            orderBy = -1;   // an ORDER BY before it belongs to an arm
            tail = -1;
        } else if (t.upper == QLatin1String("ORDER") && i + 1 < n && ts[i + 1].upper == QLatin1String("BY")) {
            orderBy = i;
            // A new ORDER BY clears any tail seen earlier, and only the first tail word after it
            // is recorded.
            tail = -1;
        } else if ((t.upper == QLatin1String("LIMIT") || t.upper == QLatin1String("OFFSET")
                    || t.upper == QLatin1String("FETCH") || t.upper == QLatin1String("FOR"))
                   && tail < 0) {
            tail = i;
            // FOR, as in FOR UPDATE, marks where the tail starts but does not make the statement
            // limited.
            if (t.upper != QLatin1String("FOR"))
                shape.limited = true;
            // A count given as a parameter, as in "LIMIT :n", marks the statement limited without
            // recording a number.
            if (t.upper == QLatin1String("LIMIT") && i + 1 < n && ts[i + 1].kind == Kind::Number)
                shape.limit = ts[i + 1].upper.toLongLong();
        }
    }

    // The first select: modifiers, its list and what follows.
    const int armEnd = firstCompound >= 0 ? firstCompound : (orderBy >= 0 ? orderBy : (tail >= 0 ? tail : n));
    // The first arm ends at the first set operator, else at ORDER BY, else at the tail, else at
    // the end of the text; scanning starts after SELECT.
    int i = 1;
    if (i < armEnd && (ts[i].upper == QLatin1String("DISTINCT") || ts[i].upper == QLatin1String("ALL"))) {
        shape.distinct = ts[i].upper == QLatin1String("DISTINCT");
        ++i;
    }
    if (i < armEnd && ts[i].upper == QLatin1String("TOP")) {
        shape.limited = true;
        ++i;
        // "TOP 10" and "TOP (10)" both record 10; for the form in parentheses the loop below moves
        // to the closing parenthesis, which is at depth 0 like the opening one, and the following
        // ++i steps past it.
        if (i < armEnd && ts[i].kind == Kind::Number)
            shape.limit = ts[i].upper.toLongLong();
        else if (i + 2 < armEnd && ts[i].upper == QLatin1String("(") && ts[i + 1].kind == Kind::Number)
            shape.limit = ts[i + 1].upper.toLongLong();
        // Skip the count, in parentheses or not, and PERCENT / WITH TIES.
        if (i < armEnd && ts[i].upper == QLatin1String("(")) {
            while (i < armEnd && !(ts[i].upper == QLatin1String(")") && ts[i].depth == 0))
                ++i;
        }
        ++i;
        if (i < armEnd && ts[i].upper == QLatin1String("PERCENT")) {
            // With PERCENT or WITH TIES the row count is no longer the number given, so limit
            // becomes -1.
            shape.limit = -1;
            ++i;
        }
        if (i + 1 < armEnd && ts[i].upper == QLatin1String("WITH") && ts[i + 1].upper == QLatin1String("TIES")) {
            shape.limit = -1;
            i += 2;
        }
    }
    int from = -1;
    for (int j = i; j < armEnd; ++j) {
        if (ts[j].depth != 0 || ts[j].kind != Kind::Word)
            continue;
        // INTO ends the select list just as FROM does; GROUP BY anywhere at the top level of the
        // first arm marks it grouped.
        if (from < 0 && (ts[j].upper == QLatin1String("FROM") || ts[j].upper == QLatin1String("INTO")))
            from = j;
        if (ts[j].upper == QLatin1String("GROUP") && j + 1 < armEnd && ts[j + 1].upper == QLatin1String("BY"))
            shape.grouped = true;
    }
    const int listEnd = from >= 0 ? from : armEnd;
    // Select items, split at top-level commas.
    bool plain = from >= 0;
    int itemStart = i;
    // The loop runs up to listEnd itself so that the last item is closed there; empty items, as in
    // ",,", are skipped.
    for (int j = i; j <= listEnd; ++j) {
        if (j < listEnd && !(ts[j].depth == 0 && ts[j].upper == QLatin1String(",")))
            continue;
        if (j > itemStart) {
            SelectItem item;
            item.expression = textOf(s, ts, itemStart, j);
            const Token& last = ts[j - 1];
            // An item is a star when it is "*" alone or ends in ".*", as in "t.*"; an explicit AS
            // alias comes next, then the last part of a plain name chain.
            if (last.upper == QLatin1String("*") && (j - itemStart == 1 || ts[j - 2].upper == QLatin1String(".")))
                item.star = true;
            else if (j - itemStart >= 3 && ts[j - 2].upper == QLatin1String("AS") && isName(last))
                item.outputName = unquoted(s, last);
            else if (const QString plain = plainName(s, ts, itemStart, j); !plain.isEmpty())
                item.outputName = plain;
            else if (j - itemStart >= 2 && isName(last) && !isReservedTail(last.upper)) {
                // An implicit alias must be a name that is not a reserved tail word and that
                // follows something able to end an expression: "price*qty total" and "count(*) n"
                // give total and n, while "x COLLATE nocase" and "CASE ... END" give none.
                const Token& before = ts[j - 2];
                const bool endsExpression = isName(before) || before.kind == Kind::Number
                                            || before.kind == Kind::Text || before.upper == QLatin1String(")");
                if (endsExpression && before.upper != QLatin1String("COLLATE") && !isReservedTail(before.upper)
                    && before.upper != QLatin1String("AS"))
                    item.outputName = unquoted(s, last);
            }
            shape.selectList.append(item);
            // An alias breaks plainness: "a AS b" is not a name chain, so plainCount refuses that
            // list.
            plain = plain && (item.star || !plainName(s, ts, itemStart, j).isEmpty());
        }
        itemStart = j + 1;
    }
    if (listEnd > 0 && listEnd <= n)
        shape.m_selectListEnd = listEnd < n ? ts[listEnd].start : int(s.size());
    shape.m_plainList = plain && !shape.selectList.isEmpty();

    // The trailing ORDER BY.
    if (orderBy >= 0) {
        const int end = tail >= 0 ? tail : n;
        int start = orderBy + 2;
        for (int j = start; j <= end; ++j) {
            if (j < end && !(ts[j].depth == 0 && ts[j].upper == QLatin1String(",")))
                continue;
            int last = j;   // one past the item's expression
            OrderItem item;
            // NULLS FIRST / LAST, then ASC / DESC, from the end.
            if (last - start >= 3 && ts[last - 2].upper == QLatin1String("NULLS")) {
                item.nulls = ts[last - 1].upper == QLatin1String("FIRST") ? Nulls::First : Nulls::Last;
                last -= 2;
            }
            if (last - start >= 2 && (ts[last - 1].upper == QLatin1String("ASC") || ts[last - 1].upper == QLatin1String("DESC"))) {
                item.descending = ts[last - 1].upper == QLatin1String("DESC");
                --last;
            }
            if (last > start) {
                item.expression = textOf(s, ts, start, last);
                for (int k = start; k < last; ++k)
                    if (ts[k].upper == QLatin1String("COLLATE"))
                        item.collated = true;
                // A lone number is a column position, as in "order by 2"; anything else only gets
                // a name when it is a plain name chain.
                if (last - start == 1 && ts[start].kind == Kind::Number)
                    item.ordinal = ts[start].upper.toInt();
                else
                    item.name = plainName(s, ts, start, last);
                shape.order.append(item);
            }
            start = j + 1;
        }
    }

    const int bodyEnd = orderBy >= 0 ? orderBy : (tail >= 0 ? tail : -1);
    // A limited statement keeps its ORDER BY and tail in body, because removing them would change
    // which rows are returned.
    if (shape.limited)
        shape.body = s;
    else if (bodyEnd >= 0)
        shape.body = s.left(ts[bodyEnd].start).trimmed();
    // Trimming can leave body shorter than the list end: in "select a order by a" the list ends at
    // offset 9 but body is "select a", 8 characters long, so the end is dropped and both rewrites
    // return empty.
    if (shape.m_selectListEnd > shape.body.size())
        shape.m_selectListEnd = -1;
    return shape;
}
