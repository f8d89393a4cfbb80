#pragma once
// OLE2 compound documents through libgsf: writing a document with one stream,
// reading one stream, and copying a document with one stream replaced.
// Internal to the spreadsheet library.

#include "platform/spreadsheet/SheetTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tabulon::spreadsheet::ole {

// Whether the file begins with the OLE2 signature D0 CF 11 E0 A1 B1 1A E1.
bool hasOleSignature(const QString &path);
// Whether the file begins with the zip signature "PK\3\4".
bool hasZipSignature(const QString &path);

// Writes a new compound document at `path` whose only stream is `streamName`. The
// producer is called with a sink that appends bytes (false on a write error).
using ByteSink = std::function<bool(const char *data, qsizetype size)>;
SheetError writeSingleStream(const QString &path, const QString &streamName,
                             const std::function<SheetError(const ByteSink &)> &producer);

// Reads the stream `streamName` (a child of the root storage).
SheetError readStream(const QString &path, const QString &streamName, QByteArray &out,
                      bool *found = nullptr);

// Writes to `destPath` a copy of the compound document `sourcePath` (every storage
// and stream, with their class ids) in which the root stream `streamName` holds `data`.
SheetError copyWithStream(const QString &sourcePath, const QString &destPath,
                          const QString &streamName, const QByteArray &data);

} // namespace tabulon::spreadsheet::ole
