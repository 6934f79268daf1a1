#include "summarization/GgufFileCheck.h"

#include "base/EnglishMessages.h"
#include "base/RegularFileOpen.h"

#include <QFile>
#include <QFileInfo>

#include <gguf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace {

struct GgufFree {
    void operator()(gguf_context* context) const { gguf_free(context); }
};

}  // namespace

std::optional<QString> ggufFileProblem(const QString& path)
{
    // Opened without blocking and read only as a regular file: a FIFO in the model's place would
    // hang the check, and the library reads the very file checked here.
    const Result<FileDescriptor, RegularFile::OpenError> file = RegularFile::open(QFile::encodeName(path).toStdString(), O_RDONLY);
    if (!file) return QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(file.error().reason()));
    char magic[4] = {};
    if (::pread(file->get(), magic, sizeof magic, 0) != sizeof magic || std::memcmp(magic, "GGUF", sizeof magic) != 0)
        return QStringLiteral("not a GGUF file");
    struct stat info {};
    if (::fstat(file->get(), &info) != 0) return QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(englishErrorText(errno)));
    const qint64 size = info.st_size;

    const gguf_init_params params{/*no_alloc=*/true, /*ctx=*/nullptr};
    const std::unique_ptr<gguf_context, GgufFree> gguf(gguf_init_from_file(RegularFile::descriptorPath(*file).c_str(), params));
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
