// GLib headers first: Qt defines "signals" as a keyword, which GLib uses as a name.
#include <gsf/gsf.h>

#include "platform/spreadsheet/OleFile.h"

#include "platform/spreadsheet/FileTarget.h"

#include <QFile>

#include <cstring>

#include <mutex>

namespace tabulon::spreadsheet::ole {

namespace {

// gsf_init has to run before any libgsf call. call_once makes whichever thread arrives first run
// it exactly once.
void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

QString gerrorText(GError *err, const QString &fallback)
{
    if (err && err->message)
        return QString::fromUtf8(err->message);
    return fallback;
}

// Prefers the error message that the libgsf output recorded and falls back otherwise; a null
// output also gives the fallback.
QString outputErrorText(GsfOutput *out, const QString &fallback)
{
    const GError *err = out ? gsf_output_error(out) : nullptr;
    if (err && err->message)
        return QString::fromUtf8(err->message);
    return fallback;
}

// True only when the file opens and its first len bytes equal sig. A shorter or unreadable file
// gives false.
bool startsWith(const QString &path, const char *sig, int len)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(len);
    return head.size() == len && std::memcmp(head.constData(), sig, size_t(len)) == 0;
}

// Owns one GObject reference and drops it with g_object_unref on destruction. It cannot be copied,
// so each reference is released once; openOle sets p directly to hand references to the caller.
template <typename T>
struct GObjectPtr {
    T *p = nullptr;
    GObjectPtr() = default;
    explicit GObjectPtr(T *q) : p(q) {}
    ~GObjectPtr()
    {
        if (p)
            g_object_unref(p);
    }
    GObjectPtr(const GObjectPtr &) = delete;
    GObjectPtr &operator=(const GObjectPtr &) = delete;
    T *get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

const QString kDiskError = QStringLiteral("磁盘已满或无法写入");

} // namespace

bool hasOleSignature(const QString &path)
{
    return startsWith(path, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

bool hasZipSignature(const QString &path) { return startsWith(path, "PK\x03\x04", 4); }

// Builds a stdio sink, an OLE container over it and one child stream, and hands the producer a
// ByteSink that writes into that stream. It then closes from the inside out: stream, container,
// sink, since closing the container writes its structure into the sink. The first failure is the
// one reported: a later close error only replaces a result that is still ok.
SheetError writeSingleStream(const QString &path, const QString &streamName,
                             const std::function<SheetError(const ByteSink &)> &producer)
{
    initGsf();
    GError *err = nullptr;
    GsfOutput *sinkRaw = gsf_output_stdio_new(QFile::encodeName(path).constData(), &err);
    if (!sinkRaw) {
        const QString reason = gerrorText(err, QStringLiteral("无法打开"));
        if (err)
            g_error_free(err);
        return SheetError::make(SheetError::CannotCreate, cannotCreateMessage(path, reason));
    }
    GObjectPtr<GsfOutput> sink(sinkRaw);
    GObjectPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
    if (!ole) {
        // The sink is closed here because there is no container to close ahead of it.
        gsf_output_close(sink.get());
        return SheetError::make(SheetError::CannotCreate,
                                cannotCreateMessage(path, QStringLiteral("无法建立复合文档")));
    }
    GObjectPtr<GsfOutput> stream(gsf_outfile_new_child(ole.get(), streamName.toUtf8().constData(), FALSE));
    SheetError result;
    if (!stream) {
        result = SheetError::make(SheetError::WriteFailed, writeFailedMessage(path, QStringLiteral("无法建立数据流")));
    } else {
        // The lambda captures stream by reference, so the ByteSink is valid only while producer
        // runs. A zero size returns true without calling libgsf.
        ByteSink sinkFn = [&](const char *data, qsizetype size) -> bool {
            return size == 0 || gsf_output_write(stream.get(), size_t(size), reinterpret_cast<const guint8 *>(data));
        };
        result = producer(sinkFn);
        if (!gsf_output_close(stream.get()) && result.ok())
            result = SheetError::make(SheetError::WriteFailed,
                                      writeFailedMessage(path, outputErrorText(stream.get(), kDiskError)));
    }
    if (!gsf_output_close(GSF_OUTPUT(ole.get())) && result.ok())
        result = SheetError::make(SheetError::WriteFailed,
                                  writeFailedMessage(path, outputErrorText(GSF_OUTPUT(ole.get()), kDiskError)));
    // The container's close may already have closed the sink, so only a sink that is still open is
    // closed here. When that close succeeds, an error recorded on the sink earlier still fails a
    // result that was ok.
    if (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get()) && result.ok())
        result = SheetError::make(SheetError::WriteFailed,
                                  writeFailedMessage(path, outputErrorText(sink.get(), kDiskError)));
    else if (result.ok() && gsf_output_error(sink.get()))
        result = SheetError::make(SheetError::WriteFailed,
                                  writeFailedMessage(path, outputErrorText(sink.get(), kDiskError)));
    return result;
}

namespace {

// Opens path as an OLE compound document and stores the references in the caller's holders. On
// failure, input may already own the stdio input, and the holder's destructor releases it. A
// missing or unopenable file gives NotFound; a file that is not a compound document gives
// NotAWorkbook.
SheetError openOle(const QString &path, GObjectPtr<GsfInput> &input, GObjectPtr<GsfInfile> &ole)
{
    initGsf();
    if (!QFile::exists(path))
        return SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(path));
    GError *err = nullptr;
    GsfInput *in = gsf_input_stdio_new(QFile::encodeName(path).constData(), &err);
    if (!in) {
        const QString reason = gerrorText(err, QStringLiteral("无法打开"));
        if (err)
            g_error_free(err);
        return SheetError::make(SheetError::NotFound, QStringLiteral("无法打开文件“%1”：%2").arg(path, reason));
    }
    input.p = in;
    GsfInfile *infile = gsf_infile_msole_new(in, &err);
    if (!infile) {
        if (err)
            g_error_free(err);
        return SheetError::make(SheetError::NotAWorkbook,
                                QStringLiteral("文件“%1”不是Excel 97-2003电子表格").arg(path));
    }
    ole.p = infile;
    return {};
}

bool readAll(GsfInput *in, QByteArray &out)
{
    const gsf_off_t size = gsf_input_size(in);
    // A negative size, or one over 2^31 bytes, is refused, so the whole stream fits in one buffer
    // read in a single call.
    if (size < 0 || size > (gsf_off_t(1) << 31))
        return false;
    out.resize(qsizetype(size));
    if (size == 0)
        return true;
    return gsf_input_read(in, size_t(size), reinterpret_cast<guint8 *>(out.data())) != nullptr;
}

// Recursively mirrors every child of in under out, keeping names and storage class ids. At the
// root level only, a stream named replaceName gets data instead of its own bytes, and replaced is
// set; a stream of that name deeper in the tree is copied unchanged. The first failure stops the
// copy and returns false, leaving the partial output to the caller.
bool copyTree(GsfInfile *in, GsfOutfile *out, const QString &replaceName, const QByteArray &data,
              bool isRoot, bool &replaced)
{
    const int n = gsf_infile_num_children(in);
    for (int i = 0; i < n; ++i) {
        const char *name = gsf_infile_name_by_index(in, i);
        GObjectPtr<GsfInput> child(gsf_infile_child_by_index(in, i));
        if (!child || !name)
            return false;
        // A child is treated as a storage only when it is an infile whose child count is not
        // negative; the other children are copied as plain streams.
        const bool isDir = GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        GObjectPtr<GsfOutput> outChild(gsf_outfile_new_child(out, name, isDir ? TRUE : FALSE));
        if (!outChild)
            return false;
        if (isDir) {
            guint8 clsid[16];
            if (GSF_IS_INFILE_MSOLE(child.get()) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), clsid))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outChild.get()), clsid);
            if (!copyTree(GSF_INFILE(child.get()), GSF_OUTFILE(outChild.get()), replaceName, data, false, replaced))
                return false;
        } else if (isRoot && QString::fromUtf8(name) == replaceName) {
            replaced = true;
            if (!gsf_output_write(outChild.get(), size_t(data.size()), reinterpret_cast<const guint8 *>(data.constData())))
                return false;
        } else {
            if (!gsf_input_copy(child.get(), outChild.get()))
                return false;
        }
        if (!gsf_output_close(outChild.get()))
            return false;
    }
    return true;
}

} // namespace

// Looks for streamName directly under the root. A missing stream is not an error: found stays
// false and out is left unchanged. found is cleared first, so a caller sees false on every failure
// path too.
SheetError readStream(const QString &path, const QString &streamName, QByteArray &out, bool *found)
{
    if (found)
        *found = false;
    GObjectPtr<GsfInput> input;
    GObjectPtr<GsfInfile> ole;
    if (SheetError e = openOle(path, input, ole))
        return e;
    GObjectPtr<GsfInput> stream(gsf_infile_child_by_name(ole.get(), streamName.toUtf8().constData()));
    if (!stream)
        return {};
    if (found)
        *found = true;
    if (!readAll(stream.get(), out))
        return SheetError::make(SheetError::Corrupt, QStringLiteral("文件“%1”已损坏，无法读取").arg(path));
    return {};
}

// Copies the source's root class id and whole tree into a new document at destPath; when the root
// had no stream of that name, the stream is added at the end. The results of the copy and of both
// closes are all checked. Any failure reports the sink's error text, or the disk fallback text.
SheetError copyWithStream(const QString &sourcePath, const QString &destPath, const QString &streamName,
                          const QByteArray &data)
{
    GObjectPtr<GsfInput> input;
    GObjectPtr<GsfInfile> in;
    if (SheetError e = openOle(sourcePath, input, in))
        return e;
    GError *err = nullptr;
    GsfOutput *sinkRaw = gsf_output_stdio_new(QFile::encodeName(destPath).constData(), &err);
    if (!sinkRaw) {
        const QString reason = gerrorText(err, QStringLiteral("无法打开"));
        if (err)
            g_error_free(err);
        return SheetError::make(SheetError::CannotCreate, cannotCreateMessage(destPath, reason));
    }
    GObjectPtr<GsfOutput> sink(sinkRaw);
    GObjectPtr<GsfOutfile> out(gsf_outfile_msole_new(sink.get()));
    guint8 clsid[16];
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in.get()), clsid))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.get()), clsid);
    bool replaced = false;
    const bool copied = copyTree(in.get(), out.get(), streamName, data, true, replaced);
    bool ok = copied;
    if (ok && !replaced) {
        GObjectPtr<GsfOutput> s(gsf_outfile_new_child(out.get(), streamName.toUtf8().constData(), FALSE));
        ok = s && gsf_output_write(s.get(), size_t(data.size()), reinterpret_cast<const guint8 *>(data.constData()))
            && gsf_output_close(s.get());
    }
    const bool closedOle = gsf_output_close(GSF_OUTPUT(out.get()));
    const bool closedSink = gsf_output_is_closed(sink.get()) || gsf_output_close(sink.get());
    if (!ok || !closedOle || !closedSink)
        return SheetError::make(SheetError::WriteFailed,
                                writeFailedMessage(destPath, outputErrorText(sink.get(), kDiskError)));
    return {};
}

} // namespace tabulon::spreadsheet::ole
