#pragma once

// What a client sends the test listener, decoded: the login (with the
// password's obfuscation undone), SQL batches, remote procedure calls with
// their parameters, and transaction requests.

#include "TdsWire.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace tds {

struct Login {
    int session = 0;
    quint32 tdsVersion = 0;
    quint32 packetSize = 0;
    QString hostName;      // the workstation name the client gives
    QString user;
    QString password;      // as typed by the client's user
    QString application;
    QString serverName;
    QString library;
    QString language;
    QString database;
    bool integrated = false;   // the client asked for integrated security
};

struct Param {
    QString name;
    QString type;          // "nvarchar", "varchar", "int", "datetime", ...
    QVariant value;        // decoded; null for a NULL value
    QByteArray raw;        // the value's bytes as they arrived
    bool output = false;
};

struct Request {
    enum class Kind { Batch, Rpc, Transaction, Attention };
    int session = 0;
    Kind kind = Kind::Batch;
    QString procedure;     // "sp_executesql", "sp_prepexec", "sp_execute", ... for RPCs
    QString text;          // the batch, the statement of an RPC, or the transaction request
    QString declaration;   // the parameter declaration of sp_executesql and sp_prep*
    QList<Param> params;   // the statement's parameter values, in order
};

Login parseLogin7(const QByteArray& payload);
// The text of a SQL batch.
QString parseBatch(const QByteArray& payload);

struct RpcCall {
    QString procedure;
    int procId = 0;               // 0 when the procedure is called by name
    QList<Param> params;          // every parameter as sent
    bool ok = true;
};
RpcCall parseRpc(const QByteArray& payload);

// "BEGIN TRANSACTION", "COMMIT", "ROLLBACK" or "SAVE TRANSACTION".
QString parseTransaction(const QByteArray& payload, quint16* requestType = nullptr);

} // namespace tds
