/*
 * Implements the scripted TDS server. A Listener accepts TCP connections on an acceptor thread and
 * gives each one a Session running on a thread of its own; an optional browser thread answers UDP
 * instance lookups. A Session reads whole messages and dispatches on their type to the pre-login,
 * login, batch, RPC, transaction and attention handlers. Each handler records what arrived on the
 * Listener and builds its answer in a Writer, which finish() cuts into packets. Statement answers
 * come from replyFor, which searches the rules newest first. Rules, records, counters and the
 * collation are shared across threads and read and written under m_mutex.
 */
#include "TdsListener.h"

#include <QHash>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tds {

// Columns make this a result set. rowsAffected stays -1, which writeReply never looks at because
// it checks the columns first.
Reply Reply::result(const QList<Column>& columns, const QList<QVariantList>& rows)
{
    Reply r;
    r.columns = columns;
    r.rows = rows;
    return r;
}

// With no columns, writeReply answers with a DONE that sets the count bit and carries this number.
Reply Reply::affected(qint64 rows)
{
    Reply r;
    r.rowsAffected = rows;
    return r;
}

// Only the error is set. The third ServerError field is fixed at 1 for every failure made here.
Reply Reply::failure(int number, const QString& message, int severity)
{
    Reply r;
    r.error = ServerError{number, severity, 1, message};
    return r;
}

// One client connection, served on a thread of its own.
class Listener::Session {
public:
    Session(Listener* owner, int fd, int id) : m_owner(owner), m_fd(fd), m_id(id) {}

    // Serves one message after another until one of these happens: the client closes the socket, a
    // message cannot be read, a handler returns false (a refused login or a failed send), or an
    // unknown type arrives. The thread in acceptLoop then shuts the socket down.
    void run()
    {
        quint8 type = 0;
        QByteArray payload;
        while (readMessage(&type, &payload)) {
            bool ok = true;
            switch (type) {
            case PreLogin: ok = preLogin(); break;
            case Login7: ok = login(payload); break;
            case SqlBatch: ok = batch(payload); break;
            case Rpc: ok = rpc(payload); break;
            case TransactionManager: ok = transaction(payload); break;
            case Attention: ok = attention(); break;
            default: ok = false; break;
            }
            if (!ok)
                break;
        }
    }

private:
    // --- packets

    bool readAll(char* buf, int n)
    {
        // Loops because recv may deliver fewer bytes than asked. A return of 0 (peer closed), or
        // any error other than EINTR, ends the read with false.
        while (n > 0) {
            const ssize_t got = ::recv(m_fd, buf, size_t(n), 0);
            if (got <= 0) {
                if (got < 0 && errno == EINTR)
                    continue;
                return false;
            }
            buf += got;
            n -= int(got);
        }
        return true;
    }

    bool readMessage(quint8* type, QByteArray* payload)
    {
        payload->clear();
        for (;;) {
            char header[8];
            if (!readAll(header, 8))
                return false;
            *type = quint8(header[0]);
            const bool last = header[1] & 0x01;
            // A message may span several packets. Each 8-byte header gives the type, a status byte
            // whose low bit marks the last packet, and a big-endian length that includes the
            // header. For example, bytes 0x10 0x00 give 4096, so 4088 payload bytes follow. The
            // type of the last packet read is the one returned.
            const int length = (quint8(header[2]) << 8) | quint8(header[3]);
            // A length smaller than the header itself cannot frame a packet, so the connection is
            // dropped.
            if (length < 8)
                return false;
            QByteArray part(length - 8, Qt::Uninitialized);
            if (!readAll(part.data(), part.size()))
                return false;
            payload->append(part);
            if (last)
                return true;
        }
    }

    bool writeAll(const char* buf, size_t n)
    {
        while (n > 0) {
            // MSG_NOSIGNAL turns a send to a closed peer into an error return, instead of a
            // SIGPIPE that would end the test process.
            const ssize_t put = ::send(m_fd, buf, n, MSG_NOSIGNAL);
            if (put <= 0) {
                if (put < 0 && errno == EINTR)
                    continue;
                return false;
            }
            buf += put;
            n -= size_t(put);
        }
        return true;
    }

    bool sendPacket(const QByteArray& payload, bool last)
    {
        QByteArray packet;
        packet.reserve(payload.size() + 8);
        const int length = int(payload.size()) + 8;
        // The header uses the same layout readMessage parses, always with type TabularResult.
        // Bytes 4 and 5 hold a zero and the session id's low byte. Byte 6 holds the packet number,
        // which wraps at 256 as a quint8.
        packet.append(char(TabularResult));
        packet.append(char(last ? 0x01 : 0x00));
        packet.append(char(length >> 8));
        packet.append(char(length & 0xFF));
        packet.append(char(0));
        packet.append(char(m_id & 0xFF));
        packet.append(char(m_packetNumber++));
        packet.append(char(0));
        packet.append(payload);
        return writeAll(packet.constData(), size_t(packet.size()));
    }

    // The packet size agreed at login minus the header: the default 4096 gives 4088 payload bytes.
    int payloadSize() const { return m_packetSize - 8; }

    // Sends the full packets the buffer holds; between packets a cancel from
    // the client is noticed.
    bool flushFull(Writer& w)
    {
        int from = 0;
        // Only whole payloadSize chunks are sent; the remainder stays in w.data for finish or the
        // next call. For example, 10000 buffered bytes at 4088 per packet send two packets and
        // keep 1824.
        while (w.data.size() - from >= payloadSize()) {
            if (!sendPacket(w.data.mid(from, payloadSize()), false))
                return false;
            from += payloadSize();
            // Checking for a cancel after each packet lets writeReply stop a long result part way
            // through.
            pollAttention();
        }
        w.data.remove(0, from);
        return true;
    }

    bool finish(Writer& w)
    {
        if (!flushFull(w))
            return false;
        const bool ok = sendPacket(w.data, true);
        w.data.clear();
        // The next message numbers its packets from 1 again.
        m_packetNumber = 1;
        return ok;
    }

    // Polls with a zero timeout, so sending never waits here. Any message read that is not an
    // attention is consumed without an answer. An attention sets m_cancelled, which stops the
    // loop, and is counted on the owner.
    void pollAttention()
    {
        pollfd p{m_fd, POLLIN, 0};
        while (!m_cancelled && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            quint8 type = 0;
            QByteArray payload;
            if (!readMessage(&type, &payload))
                return;
            if (type == Attention) {
                m_cancelled = true;
                QMutexLocker lock(&m_owner->m_mutex);
                ++m_owner->m_attentions;
            }
        }
    }

    // --- requests

    bool preLogin()
    {
        // Options: version, encryption (not supported), instance, thread id, MARS (off).
        struct Option {
            quint8 token;
            QByteArray data;
        };
        const QList<Option> options{{0x00, QByteArray::fromHex("0f0007d00000")},
                                    {0x01, QByteArray::fromHex("02")},
                                    {0x02, QByteArray::fromHex("00")},
                                    {0x03, QByteArray()},
                                    {0x04, QByteArray::fromHex("00")}};
        Writer w;
        // Each option header is 5 bytes (token, 2-byte offset, 2-byte length), followed by the
        // 0xFF terminator, so the data starts at 5*5+1 = 26. Each later offset moves on by the
        // previous option's data length: 26, 32, 33, 34, 34.
        int offset = int(options.size()) * 5 + 1;
        for (const Option& o : options) {
            w.u8(o.token);
            w.u8(quint8(offset >> 8));
            w.u8(quint8(offset & 0xFF));
            w.u8(quint8(o.data.size() >> 8));
            w.u8(quint8(o.data.size() & 0xFF));
            offset += int(o.data.size());
        }
        w.u8(0xFF);
        for (const Option& o : options)
            w.bytes(o.data);
        return finish(w);
    }

    bool login(const QByteArray& payload)
    {
        // The login is recorded before it is checked, so a refused attempt still shows in
        // logins().
        Login l = parseLogin7(payload);
        l.session = m_id;
        m_owner->recordLogin(l);
        // A requested packet size is accepted only from 512 to 32767; anything else keeps 4096.
        // The size in use is echoed back in the packet-size environment change below.
        if (l.packetSize >= 512 && l.packetSize <= 32767)
            m_packetSize = int(l.packetSize);
        Writer w;
        // A refused login gets the error and a final DONE. Returning false then ends the session.
        if (!m_owner->admits(l)) {
            writeError(w, {18456, 14, 1, QStringLiteral("Login failed for user '%1'.").arg(l.user)});
            writeDone(w, 0xFD, DoneError, 0, 0);
            finish(w);
            return false;
        }
        // The collation is copied once per session, so a later setCollation changes only sessions
        // that log in afterwards.
        m_collation = m_owner->collation();
        // A login without a database name is announced as being in master.
        const QString database = l.database.isEmpty() ? QStringLiteral("master") : l.database;
        writeEnvChange(w, 1, database, QStringLiteral("master"));
        writeCollationChange(w, m_collation);
        writeEnvChange(w, 2, QStringLiteral("us_english"), QString());
        writeLoginAck(w);
        writeEnvChange(w, 4, QString::number(m_packetSize), QString::number(m_packetSize));
        writeDone(w, 0xFD, DoneFinal, 0, 0);
        return finish(w);
    }

    bool batch(const QByteArray& payload)
    {
        Request r;
        r.session = m_id;
        r.kind = Request::Kind::Batch;
        r.text = parseBatch(payload);
        // Recording comes before answering, so requests() lists the batch even when its reply is a
        // server error.
        m_owner->record(r);
        Writer w;
        writeReply(w, r.text, false);
        return finish(w);
    }

    bool rpc(const QByteArray& payload)
    {
        // Maps each known procedure id onto the statement text the rules are matched against.
        // Prepared statements are remembered per session by handle, so a later sp_execute is
        // recorded and answered with the text given at prepare time.
        const RpcCall call = parseRpc(payload);
        Request r;
        r.session = m_id;
        r.kind = Request::Kind::Rpc;
        r.procedure = call.procedure;
        int handle = 0;
        const QList<Param>& p = call.params;
        auto valuesFrom = [&](int first) { return p.mid(first); };
        switch (call.procId) {
        case 10:   // sp_executesql @stmt, @params, values
            r.text = p.value(0).value.toString();
            r.declaration = p.value(1).value.toString();
            r.params = valuesFrom(2);
            break;
        case 11:   // sp_prepare @handle out, @params, @stmt, @options
        case 13:   // sp_prepexec @handle out, @params, @stmt, values
            // Handles count up from 1 in each session, so a handle of 0 below means no output
            // handle is sent.
            handle = m_nextHandle++;
            r.declaration = p.value(1).value.toString();
            r.text = p.value(2).value.toString();
            r.params = call.procId == 13 ? valuesFrom(3) : QList<Param>{};
            m_prepared.insert(handle, {r.text, r.declaration});
            break;
        case 12: {   // sp_execute @handle, values
            // An unknown handle leaves the text empty, and the reply is then looked up for an
            // empty statement.
            const auto it = m_prepared.constFind(p.value(0).value.toInt());
            if (it != m_prepared.cend()) {
                r.text = it->first;
                r.declaration = it->second;
            }
            r.params = valuesFrom(1);
            break;
        }
        case 15:   // sp_unprepare @handle
            m_prepared.remove(p.value(0).value.toInt());
            r.params = p;
            break;
        // Any other procedure is matched by its name.
        default:
            r.text = call.procedure;
            r.params = p;
            break;
        }
        m_owner->record(r);

        Writer w;
        // A call whose parameters could not be parsed is still recorded above, but gets this error
        // instead of the rule's reply.
        if (!call.ok) {
            writeError(w, {8180, 16, 1, QStringLiteral("The listener could not read a parameter of this call.")});
            writeDone(w, 0xFE, DoneError, 0, 0);
            return finish(w);
        }
        bool failed = false;
        // Procedure ids 11 and 15 produce no statement reply, only the return status and DONE
        // below.
        if (call.procId == 10 || call.procId == 12 || call.procId == 13)
            failed = !writeReply(w, r.text, true);
        else if (call.procId != 11 && call.procId != 15)
            failed = !writeReply(w, r.text, true);
        // A cancel noticed while rows were streaming ends the call with an attention DONE, in
        // place of the return status, output handle and final DONE.
        if (m_cancelled) {
            writeDone(w, 0xFE, DoneAttn, 0, 0);
            m_cancelled = false;
            return finish(w);
        }
        writeReturnStatus(w, failed ? 1 : 0);
        // sp_prepare and sp_prepexec return the new handle as an output value named after their
        // first parameter.
        if (handle != 0)
            writeReturnValueInt(w, 0, p.value(0).name, handle);
        writeDone(w, 0xFE, failed ? DoneError : DoneFinal, 0, 0);
        return finish(w);
    }

    bool transaction(const QByteArray& payload)
    {
        quint16 type = 0;
        Request r;
        r.session = m_id;
        r.kind = Request::Kind::Transaction;
        r.text = parseTransaction(payload, &type);
        m_owner->record(r);
        Writer w;
        const QByteArray descriptor = QByteArray::fromHex("0100000000000000");
        // Builds one environment-change token. The body holds the kind, then the new and old
        // values, each preceded by a one-byte length. The whole body is preceded by its two-byte
        // size.
        auto envChange = [&](quint8 kind, const QByteArray& newValue, const QByteArray& oldValue) {
            Writer body;
            body.u8(kind);
            body.u8(quint8(newValue.size()));
            body.bytes(newValue);
            body.u8(quint8(oldValue.size()));
            body.bytes(oldValue);
            w.u8(0xE3);
            w.u16(quint16(body.data.size()));
            w.bytes(body.data);
        };
        // Only a change of state produces an environment change. Type 5 outside a transaction
        // opens one with the fixed descriptor. Types 7 and 8 inside one close it, with the
        // descriptor as the old value. Repeated requests get just the DONE.
        if (type == 5 && !m_inTransaction) {
            envChange(8, descriptor, {});
            m_inTransaction = true;
        } else if ((type == 7 || type == 8) && m_inTransaction) {
            envChange(type == 7 ? 9 : 10, {}, descriptor);
            m_inTransaction = false;
        }
        writeDone(w, 0xFD, DoneFinal, 0, 0);
        return finish(w);
    }

    bool attention()
    {
        {
            QMutexLocker lock(&m_owner->m_mutex);
            // An attention that arrives as a message of its own, not caught during streaming, is
            // counted here and acknowledged with an attention DONE.
            ++m_owner->m_attentions;
        }
        Writer w;
        writeDone(w, 0xFD, DoneAttn, 0, 0);
        return finish(w);
    }

    // Writes the reply to one statement; false when it is a server error.
    // Inside a procedure call the statement ends with DONEINPROC.
    bool writeReply(Writer& w, const QString& statement, bool inProcedure)
    {
        // Inside a procedure the statement ends with a DONEINPROC carrying the more bit, because
        // the return status and the final DONE still follow. A batch ends with a final DONE.
        const quint8 done = inProcedure ? 0xFF : 0xFD;
        const quint16 more = inProcedure ? DoneMore : DoneFinal;
        const std::optional<Reply> found = m_owner->replyFor(statement);
        // When no rule matches, the default Reply has no columns and rowsAffected -1, so the
        // answer is a DONE without a count.
        const Reply reply = found.value_or(Reply());
        if (reply.error) {
            writeError(w, *reply.error);
            writeDone(w, done, quint16(more | DoneError), 0, 0);
            return false;
        }
        if (reply.columns.isEmpty()) {
            // Reply::affected(3) gives a DONE with the count bit set and the value 3. A negative
            // count is sent as 0, without the bit.
            const bool counted = reply.rowsAffected >= 0;
            writeDone(w, done, quint16(more | (counted ? DoneCount : 0)), 0, quint64(qMax<qint64>(0, reply.rowsAffected)));
            return true;
        }
        // A cancel left over from an earlier statement must not cut this statement's rows short.
        m_cancelled = false;
        writeColMetadata(w, reply.columns, m_collation);
        qint64 sent = 0;
        for (const QVariantList& row : reply.rows) {
            writeRow(w, reply.columns, row, m_collation);
            ++sent;
            // Flushing after every row also polls for a cancel, so a long row list stops soon
            // after the client cancels.
            if (!flushFull(w) || m_cancelled)
                break;
        }
        // Generated rows are built one at a time while sending. flushFull, and with it the cancel
        // poll, runs only once a packet's worth of data is buffered.
        for (qint64 i = 0; i < reply.generatedRows && !m_cancelled && reply.generate; ++i) {
            writeRow(w, reply.columns, reply.generate(i), m_collation);
            ++sent;
            if (w.data.size() >= payloadSize() && !flushFull(w))
                break;
        }
        // A cancelled batch gets its attention DONE here. Inside a procedure, rpc writes that DONE
        // and clears the flag instead.
        if (m_cancelled) {
            if (!inProcedure) {
                writeDone(w, 0xFD, DoneAttn, 0, 0);
                m_cancelled = false;
            }
            return true;
        }
        // The count is the number of rows actually sent, generated rows included.
        writeDone(w, done, quint16(more | DoneCount), 0xC1, quint64(sent));
        return true;
    }

    Listener* m_owner;
    int m_fd;
    int m_id;
    int m_packetSize = 4096;
    quint8 m_packetNumber = 1;
    // Set by pollAttention when a cancel arrives during a reply, and cleared once the attention
    // DONE has been written.
    bool m_cancelled = false;
    bool m_inTransaction = false;
    Collation m_collation;
    int m_nextHandle = 1;
    // Prepared statements by handle: the statement text and its parameter declaration.
    QHash<int, std::pair<QString, QString>> m_prepared;
};

Listener::Listener()
{
    // Also registers the collationproperty rule, so a listener that never calls setCollation still
    // answers that query.
    setCollation(Collation::chinesePrc());
}

Listener::~Listener()
{
    // The order matters. m_stopping plus shutting down and closing the listening socket end the
    // blocked accept, so the acceptor can be joined. The browser thread sees m_stopping within its
    // 100 ms poll. Shutting down each session socket makes a blocked recv return, so the session
    // threads end and can be joined.
    m_stopping = true;
    if (m_listenFd >= 0) {
        ::shutdown(m_listenFd, SHUT_RDWR);
        ::close(m_listenFd);
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    if (m_browser.joinable())
        m_browser.join();
    if (m_browserFd >= 0)
        ::close(m_browserFd);
    {
        QMutexLocker lock(&m_mutex);
        for (int fd : m_sessionFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : m_sessions)
        if (t.joinable())
            t.join();
}

// With port 0 the kernel picks a free port, and getsockname reads back the one bound so port()
// reports it. The acceptor thread starts only after m_listenFd, m_address and m_port are set.
bool Listener::start(const QString& address, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &addr.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_listenFd = fd;
    m_address = address;
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

bool Listener::startOnDefaultPort()
{
    // Addresses of 127.0.0.0/8 other than 127.0.0.1 all reach this machine; one
    // picked at random keeps parallel runs apart.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const quint32 n = QRandomGenerator::global()->bounded(1u, 0xFFFFFEu);
        const QString address = QStringLiteral("127.%1.%2.%3").arg(n >> 16).arg((n >> 8) & 0xFF).arg(n & 0xFF);
        // When the bind fails, for example because port 1433 is already taken on that address,
        // another address is tried; after 20 failures the listener gives up.
        if (start(address, 1433))
            return true;
    }
    return false;
}

bool Listener::startBrowser(const QString& instance)
{
    // Binds UDP port 1434 on the address start chose, so start must have succeeded first. With a
    // 127.x.y.z address, each listener gets a browser port of its own.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(1434);
    if (::inet_pton(AF_INET, m_address.toLatin1().constData(), &addr.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    m_browserFd = fd;
    m_browser = std::thread([this, instance] { browserLoop(instance); });
    return true;
}

void Listener::browserLoop(QString instance)
{
    while (!m_stopping) {
        pollfd p{m_browserFd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[1024];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t got = ::recvfrom(m_browserFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got <= 0)
            continue;
        // 0x04 followed by the instance name asks for one instance.
        if (buf[0] != 0x04)
            continue;
        // The instance name follows the 0x04 byte. NUL bytes are removed and the comparison
        // ignores case.
        const QString asked = QString::fromLatin1(buf + 1, int(got) - 1).remove(QChar(0));
        if (asked.compare(instance, Qt::CaseInsensitive) != 0)
            continue;
        // The answer names the instance and the listener's TCP port, which is how a client that
        // asked for the instance finds m_port.
        const QByteArray text = QStringLiteral("ServerName;TDSLISTENER;InstanceName;%1;IsClustered;No;Version;15.0.2000.5;tcp;%2;;")
                                    .arg(instance)
                                    .arg(m_port)
                                    .toLatin1();
        // The answer is 0x05, then the text length in two bytes with the low byte first, then the
        // text. For example, 100 bytes of text give 0x64 0x00.
        QByteArray reply;
        reply.append(char(0x05));
        reply.append(char(text.size() & 0xFF));
        reply.append(char(text.size() >> 8));
        reply.append(text);
        ::sendto(m_browserFd, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

void Listener::acceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // Any accept error other than EINTR, including the one caused by the destructor closing
        // the socket, ends the loop.
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // TCP_NODELAY keeps small replies from being held back while the client waits for them.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The session id, socket list, counters and thread list change under one lock. The session
        // thread decrements m_openSessions when its client leaves, so peakSessions keeps the
        // highest number open at once.
        QMutexLocker lock(&m_mutex);
        const int id = m_nextSession++;
        m_sessionFds.push_back(fd);
        m_peakSessions = qMax(m_peakSessions, ++m_openSessions);
        m_sessions.emplace_back([this, fd, id] {
            Session(this, fd, id).run();
            ::shutdown(fd, SHUT_RDWR);
            QMutexLocker l(&m_mutex);
            --m_openSessions;
        });
    }
}

void Listener::setCollation(const Collation& c)
{
    // Like a server, the listener tells its database collation and code page
    // when asked for them.
    on(QStringLiteral("collationproperty"),
       Reply::result({{QStringLiteral("Collation"), ColumnType::NVarChar, 128}, {QStringLiteral("CodePage"), ColumnType::Int}},
                     {{c.name, c.codePage}}));
    QMutexLocker lock(&m_mutex);
    m_collation = c;
}

Collation Listener::collation() const
{
    QMutexLocker lock(&m_mutex);
    return m_collation;
}

void Listener::requireLogin(const QString& user, const QString& password)
{
    QMutexLocker lock(&m_mutex);
    m_requiredLogin = std::make_pair(user, password);
}

bool Listener::admits(const Login& l) const
{
    QMutexLocker lock(&m_mutex);
    // Without requireLogin, any non-empty user name is admitted whatever the password.
    if (m_requiredLogin)
        return l.user == m_requiredLogin->first && l.password == m_requiredLogin->second;
    return !l.user.isEmpty();
}

void Listener::on(const QString& pattern, const Reply& reply)
{
    QMutexLocker lock(&m_mutex);
    m_rules.append({QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::DotMatchesEverythingOption),
                    reply});
}

std::optional<Reply> Listener::replyFor(const QString& statement) const
{
    QMutexLocker lock(&m_mutex);
    // Searches newest first, so a later rule overrides an earlier one matching the same statement.
    // The pattern may match anywhere in the text.
    for (auto it = m_rules.crbegin(); it != m_rules.crend(); ++it)
        if (it->pattern.match(statement).hasMatch())
            return it->reply;
    return std::nullopt;
}

void Listener::record(const Request& r)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(r);
}

void Listener::recordLogin(const Login& l)
{
    QMutexLocker lock(&m_mutex);
    m_logins.append(l);
}

QList<Login> Listener::logins() const
{
    QMutexLocker lock(&m_mutex);
    return m_logins;
}

QList<Request> Listener::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QStringList Listener::statements() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    // Transaction requests, and RPCs that carry no text such as sp_unprepare, are left out.
    for (const Request& r : m_requests)
        if ((r.kind == Request::Kind::Batch || r.kind == Request::Kind::Rpc) && !r.text.isEmpty())
            out << r.text;
    return out;
}

int Listener::attentions() const
{
    QMutexLocker lock(&m_mutex);
    return m_attentions;
}

int Listener::peakSessions() const
{
    QMutexLocker lock(&m_mutex);
    return m_peakSessions;
}

void Listener::clearRecords()
{
    // Rules, the collation, the required login and the peak session count are kept; only the
    // records of what arrived are cleared.
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
    m_logins.clear();
    m_attentions = 0;
}

} // namespace tds
