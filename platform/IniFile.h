#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <vector>

// A Windows-style initialisation file (Option.ini, ParaQry.ini).
//
// Sections and keys match without regard to case. Lines the program does not
// touch (comments, unknown keys, blank lines) and the order of everything are
// kept when the file is written back. Files are read as UTF-8, as UTF-16 where they
// begin with its byte-order mark, or as GB18030 where they are not valid UTF-8 (files
// carried over from Windows installations), and are always written as UTF-8.
//
// Reads never fail: a missing file, section or key, or a value that cannot be
// read as the asked type, yields the caller's default. Writes change the copy in
// memory; flush() (or the destructor) writes the file, creating it on first write.
class IniFile {
public:
    explicit IniFile(const QString& path);
    ~IniFile();

    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& path() const { return m_path; }

    bool hasKey(const QString& section, const QString& key) const;
    bool hasSection(const QString& section) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    // A Windows colour value (red in the low byte, blue in bits 16 to 23).
    int readColor(const QString& section, const QString& key, int def) const { return readInteger(section, key, def); }
    double readFloat(const QString& section, const QString& key, double def) const;
    QDate readDate(const QString& section, const QString& key, const QDate& def) const;
    QTime readTime(const QString& section, const QString& key, const QTime& def) const;
    QDateTime readDateTime(const QString& section, const QString& key, const QDateTime& def) const;
    // The time of day of a value written as a time or as a date and time.
    QTime readTimeOfDay(const QString& section, const QString& key, const QTime& def) const;

    // Line breaks inside the value are written as blanks.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeFloat(const QString& section, const QString& key, double value);
    void writeDate(const QString& section, const QString& key, const QDate& value);
    void writeTime(const QString& section, const QString& key, const QTime& value);
    void writeDateTime(const QString& section, const QString& key, const QDateTime& value);
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    // Writes pending changes. Returns false with a readable reason on failure
    // (for example a read-only directory or a full disk); the file on disk is
    // then left as it was.
    bool flush(QString* error = nullptr);
    bool isDirty() const { return m_dirty; }

    // Formats used for dates and times: year-month-day, 24-hour clock.
    static QString formatDate(const QDate& d);
    static QString formatTime(const QTime& t);
    static QString formatDateTime(const QDateTime& dt);
    static QDate parseDate(const QString& text);
    static QTime parseTime(const QString& text);
    static QDateTime parseDateTime(const QString& text);

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString text;     // the line as read (kept for untouched lines)
        QString name;     // section name or key, as written
        QString value;    // entry value, trimmed
    };

    void load();
    int findSection(const QString& section) const;          // index of the header line, -1 if none
    int sectionEnd(int headerIndex) const;                   // index after the last line of the section
    int findEntry(const QString& section, const QString& key) const;
    const QString* rawValue(const QString& section, const QString& key) const;

    QString m_path;
    std::vector<Line> m_lines;
    QString m_newline = QStringLiteral("\r\n");
    bool m_dirty = false;
};
