#pragma once
// Writing a zip file entry by entry, each compressed as it is written (zlib's deflate
// at a fast level), so that a large part never waits in memory or in a temporary
// file. Entries carry their sizes and checksum in a data descriptor after their data;
// no entry or file may pass 4 GB (no zip64). Internal to the spreadsheet library.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <vector>

namespace tabulon::spreadsheet {

class ZipWriter {
public:
    explicit ZipWriter(const QString &path);
    ~ZipWriter();

    bool open();
    // Starts an entry; the data written next goes into it until endEntry().
    bool beginEntry(const QString &name);
    bool write(const char *data, qsizetype size);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }
    bool endEntry();
    // Writes the central directory and closes the file.
    bool finish();

    // Why a call failed: the file's error, or that the zip grew too large.
    QString errorString() const { return m_error; }

    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint64 compressed = 0;
        quint64 size = 0;
        quint64 offset = 0;
    };
    bool deflateInto(int flush);
    bool put(const char *data, qsizetype size);
    bool fail(const QString &why);

    QFile m_file;
    QByteArray m_out; // compressed bytes waiting for the file
    z_stream m_z{};
    bool m_zReady = false;
    bool m_inEntry = false;
    std::vector<Entry> m_entries;
    quint64 m_offset = 0;
    QString m_error;
    bool m_failed = false;
};

} // namespace tabulon::spreadsheet
