#pragma once
// A small pull reader of the XML parts of an .xlsx package (the sheet, the shared
// strings, the styles), fed in chunks. It reads elements, attributes and character
// data of UTF-8 (or UTF-16, recoded) XML, decodes the predefined and numeric character
// references and CDATA sections, checks that elements nest, and skips declarations,
// processing instructions and comments. It refuses document type declarations (no
// package part has one) and keeps no tree: a sheet of any size is read in the memory
// of its largest element. Internal to the spreadsheet library.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstring>
#include <vector>

namespace tabulon::spreadsheet::ooxml {

class XmlScanner {
public:
    enum Token {
        StartElement, // name(), attribute(); an empty element <x/> is followed by its EndElement
        EndElement,   // name()
        Characters,   // text(), or appendText()
        NeedData,     // the data given so far ends inside a token: addData() and call next() again
        EndDocument,  // finish() was called and the document is complete
        Error,        // errorString()
    };

    void addData(const QByteArray &chunk);
    // No more data will come.
    void finish() { m_finished = true; }
    // How many more bytes the scanner wants before it can go on (a token that runs over
    // many chunks is waited for in growing steps, so that it is scanned a few times only).
    qsizetype bytesWanted() const;

    Token next();

    // The local name (without a namespace prefix) of the current element.
    QByteArrayView name() const { return m_name; }
    template <qsizetype N>
    bool isName(const char (&local)[N]) const
    {
        return m_name.size() == N - 1 && std::memcmp(m_name.data(), local, N - 1) == 0;
    }
    // The decoded value of an attribute of the current start element, by its local name.
    template <qsizetype N>
    bool attribute(const char (&local)[N], QByteArray &value) const
    {
        for (const Attribute &a : m_attributes)
            if (a.name.size() == N - 1 && std::memcmp(a.name.data(), local, N - 1) == 0)
                return decode(a.value, value);
        value.resize(0);
        return false;
    }
    // Characters: the decoded text.
    QString text() const;
    void appendText(QString &out) const;
    void appendText(QByteArray &utf8) const;
    QString errorString() const { return m_error; }

private:
    struct Attribute {
        QByteArrayView name;  // local name
        QByteArrayView value; // as written
    };

    Token fail(const QString &message);
    Token scanTag(qsizetype lt);
    static QByteArrayView localName(QByteArrayView qualified);
    static bool decode(QByteArrayView raw, QByteArray &out);

    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_finished = false;
    bool m_started = false;
    bool m_utf16 = false;
    QStringDecoder m_utf16Decoder;
    qsizetype m_pending = 0; // bytes of the unfinished token when NeedData was returned

    // The qualified names of the open elements, one after another in one buffer (no
    // allocation per element), and where each begins.
    QByteArray m_openNames;
    std::vector<qsizetype> m_openStarts;
    bool noneOpen() const { return m_openStarts.empty(); }
    QByteArrayView innermostOpen() const
    {
        return QByteArrayView(m_openNames).sliced(m_openStarts.back());
    }
    bool m_sawRoot = false;
    bool m_closeNext = false; // an empty element's EndElement is due

    QByteArrayView m_name;
    QByteArray m_emptyName;
    std::vector<Attribute> m_attributes;
    QByteArrayView m_text;
    QByteArray m_decoded; // the text, where references or line ends had to be decoded
    QString m_error;
    bool m_failed = false;
};

} // namespace tabulon::spreadsheet::ooxml
