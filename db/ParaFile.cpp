/*
 * Reads and writes the parameters file, an SQLite database with a key row (salt and a sealed check
 * value) and a connection row whose password is sealed under a key derived from the parameters
 * password. read opens the file read-only, derives the key from the stored salt, accepts the
 * password only if the check value opens correctly, and then decodes the first Server_IP row.
 * write builds a complete new file beside the target under a fresh salt and swaps it in by
 * renames. Every access goes through its own uniquely named ScopedSqlite connection.
 */
#include "ParaFile.h"

#include "SecretBox.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace ParaFile {

namespace {

// The plain text that is sealed as the verifier; read accepts a password only when opening the
// stored verifier yields exactly these bytes.
const char kVerifier[] = "Tabulon-Para-v1";
// Marks a sealed UserPassword; a stored value without this prefix is taken as the plain password.
const char kPasswordPrefix[] = "enc:";

// A private connection for the duration of one read or write.
class ScopedSqlite {
public:
    // Each instance gets a fresh UUID name, so two reads or writes never share an entry in Qt's
    // connection registry.
    ScopedSqlite(const QString& path, bool readOnly)
        : m_name(QStringLiteral("para-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_ok = db.open();
        if (!m_ok)
            m_error = db.lastError().text();
    }
    // The handle lives in an inner block so that no QSqlDatabase copy is still alive when
    // removeDatabase runs.
    ~ScopedSqlite()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

private:
    QString m_name;
    bool m_ok = false;
    QString m_error;
};

QString column(const QSqlQuery& q, const char* name)
{
    const int i = q.record().indexOf(QLatin1String(name));   // names match without regard to case
    // A column the table lacks gives a null text, so a file without a Backend column still reads.
    return i < 0 ? QString() : q.value(i).toString();
}

} // namespace

// An environment variable that is set but empty counts as unset.
QString parametersPassword()
{
    const QByteArray env = qgetenv("TABULON_PARA_PASSWORD");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    return QStringLiteral("-9FC0E4B6C18E3");
}

ReadResult read(const QString& path, const QString& paraPassword)
{
    ReadResult r;
    // Checked first, so a missing file is reported as Missing; every failure after this point
    // leaves the default status, Unreadable.
    if (!QFileInfo(path).isFile()) {
        r.status = Status::Missing;
        r.detail = QStringLiteral("文件不存在：%1").arg(path);
        return r;
    }
    ScopedSqlite conn(path, true);
    if (!conn.ok()) {
        r.detail = conn.error();
        return r;
    }
    QSqlQuery q(conn.db());
    // An SQL error and an empty Para_Key table both end here. The message is the engine's text
    // when there is one, or else a note that the key is missing.
    if (!q.exec(QStringLiteral("select  Salt, Verifier  from  Para_Key  limit 1")) || !q.next()) {
        r.detail = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("文件缺少密钥");
        return r;
    }
    const QByteArray salt = QByteArray::fromBase64(q.value(0).toString().toLatin1());
    const QByteArray verifier = QByteArray::fromBase64(q.value(1).toString().toLatin1());
    const QByteArray key = SecretBox::deriveKey(paraPassword, salt);
    const auto check = SecretBox::open(key, verifier);
    // With a wrong parameters password the verifier either fails to open or opens to other bytes,
    // so the file is refused before any setting is read.
    if (!check || *check != QByteArray(kVerifier)) {
        r.detail = QStringLiteral("参数密码不正确");
        return r;
    }
    // Releases the key row's result before the same query object runs the second statement.
    q.finish();
    if (!q.exec(QStringLiteral("select   *  from   Server_IP  limit  1"))) {
        r.detail = q.lastError().text();
        return r;
    }
    r.status = Status::Ok;
    if (!q.next())
        return r;   // an empty table: four empty texts
    ConnectionSettings& s = r.settings;
    s.server = column(q, "IPName");
    s.database = column(q, "DatabaseName");
    s.user = column(q, "UserName");
    const QString backend = column(q, "Backend");
    // A Backend text that BackendName::parse recognises is used as is. A blank text means Sqlite,
    // and any other unrecognised text, such as "xyz", means SqlServer.
    s.backend = BackendName::parse(backend).value_or(backend.trimmed().isEmpty() ? Backend::Sqlite : Backend::SqlServer);
    const QString stored = column(q, "UserPassword");
    // The base64 ciphertext begins after the four prefix characters. It is opened with the same
    // key that opened the verifier.
    if (stored.startsWith(QLatin1String(kPasswordPrefix))) {
        const auto plain =
            SecretBox::open(key, QByteArray::fromBase64(stored.mid(int(strlen(kPasswordPrefix))).toLatin1()));
        // The status is set back to Unreadable although server, database, user and backend are
        // already filled, so callers must check status before using the settings.
        if (!plain) {
            r.status = Status::Unreadable;
            r.detail = QStringLiteral("数据库密码无法解密");
            return r;
        }
        s.password = QString::fromUtf8(*plain);
    } else {
        s.password = stored;
    }
    return r;
}

bool write(const QString& path, const ConnectionSettings& s, QString* error, const QString& paraPassword)
{
    // Stores the reason when the caller gave a place for it, and always yields false so every exit
    // can return fail(...).
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString temp = path + QStringLiteral(".new");
    // A .new file left over from an interrupted write is removed first, because NewOnly below
    // refuses to open an existing file.
    QFile::remove(temp);
    // Readable by its owner only, from the first byte: it holds the database
    // password. SQLite keeps the mode of a file it finds, and gives it to its journal.
    {
        QFile created(temp);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return fail(created.errorString());
    }
    {
        ScopedSqlite conn(temp, false);
        if (!conn.ok())
            return fail(conn.error());
        QSqlQuery q(conn.db());
        // Every write draws a new salt, so the key, the verifier and the sealed password all
        // change even when the settings are the same.
        const QByteArray salt = SecretBox::newSalt();
        const QByteArray key = SecretBox::deriveKey(paraPassword, salt);
        if (key.isEmpty())
            return fail(QStringLiteral("无法生成密钥"));
        const QString verifier = QString::fromLatin1(SecretBox::seal(key, kVerifier).toBase64());
        const QString password =
            QLatin1String(kPasswordPrefix) + QString::fromLatin1(SecretBox::seal(key, s.password.toUtf8()).toBase64());
        // The file was just created empty, so these plain create table statements cannot meet
        // existing tables.
        bool ok = q.exec(QStringLiteral("create table Para_Key (Salt TEXT NOT NULL, Verifier TEXT NOT NULL)"))
                  && q.exec(QStringLiteral("create table Server_IP (IPName TEXT, DatabaseName TEXT, UserName TEXT,"
                                           " UserPassword TEXT, Backend TEXT)"));
        if (ok) {
            // ok carries a failed prepare past the binds, so exec is skipped through the && below.
            ok = q.prepare(QStringLiteral("insert into Para_Key (Salt, Verifier) values (?, ?)"));
            q.addBindValue(QString::fromLatin1(salt.toBase64()));
            q.addBindValue(verifier);
            ok = ok && q.exec();
        }
        if (ok) {
            ok = q.prepare(QStringLiteral("insert into Server_IP (IPName, DatabaseName, UserName, UserPassword, Backend)"
                                          " values (?, ?, ?, ?, ?)"));
            q.addBindValue(s.server);
            q.addBindValue(s.database);
            q.addBindValue(s.user);
            q.addBindValue(password);
            // The backend is stored by name so that read can parse it back.
            q.addBindValue(BackendName::of(s.backend));
            ok = ok && q.exec();
        }
        // The error text is taken before finish, and the statement is released before the
        // half-built file is deleted.
        if (!ok) {
            const QString why = q.lastError().text();
            q.finish();
            QFile::remove(temp);
            return fail(why);
        }
    }
    // The swap runs in this order: the existing file is renamed to .old, .new is renamed to path,
    // and .old is removed. A stale .old is cleared first so the first rename can succeed.
    QFile::remove(path + QStringLiteral(".old"));
    if (QFile::exists(path) && !QFile::rename(path, path + QStringLiteral(".old"))) {
        QFile::remove(temp);
        return fail(QStringLiteral("无法替换文件 %1").arg(path));
    }
    if (!QFile::rename(temp, path)) {
        // If moving the new file in fails, the previous file is renamed back to path.
        QFile::rename(path + QStringLiteral(".old"), path);
        return fail(QStringLiteral("无法写入文件 %1").arg(path));
    }
    QFile::remove(path + QStringLiteral(".old"));
    return true;
}

} // namespace ParaFile
