#include "summarization/GgufFileCheck.h"

#include <QFile>
#include <QFileInfo>

#include <gguf.h>

#include <algorithm>
#include <memory>

namespace {

struct GgufFree {
    void operator()(gguf_context* context) const { gguf_free(context); }
};

}  // namespace

std::optional<QString> ggufFileProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    if (file.read(4) != QByteArrayLiteral("GGUF")) return QStringLiteral("not a GGUF file");
    const qint64 size = file.size();
    file.close();

    const gguf_init_params params{/*no_alloc=*/true, /*ctx=*/nullptr};
    const std::unique_ptr<gguf_context, GgufFree> gguf(gguf_init_from_file(QFile::encodeName(path).constData(), params));
    if (!gguf) return QStringLiteral("its GGUF header does not read");

    // Where the last tensor's data ends; a writer may pad the file up to the alignment after it.
    const auto dataOffset = static_cast<qint64>(gguf_get_data_offset(gguf.get()));
    qint64 end = dataOffset;
    for (int64_t i = 0; i < gguf_get_n_tensors(gguf.get()); ++i)
        end = std::max(end, dataOffset + static_cast<qint64>(gguf_get_tensor_offset(gguf.get(), i) + gguf_get_tensor_size(gguf.get(), i)));
    const auto alignment = static_cast<qint64>(gguf_get_alignment(gguf.get()));
    const qint64 padded = (end + alignment - 1) / alignment * alignment;
    if (size < end || size > padded) return QStringLiteral("%1 bytes where its header describes %2").arg(size).arg(end);
    return std::nullopt;
}
