#include "modelsupport/SafetensorsFile.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DTypeInfo {
    SafetensorsDType dtype;
    std::string_view name;
    std::size_t size;
};

constexpr std::array<DTypeInfo, 15> kDTypes{{
    {SafetensorsDType::BOOL, "BOOL", 1},  {SafetensorsDType::U8, "U8", 1},
    {SafetensorsDType::I8, "I8", 1},      {SafetensorsDType::U16, "U16", 2},
    {SafetensorsDType::I16, "I16", 2},    {SafetensorsDType::F16, "F16", 2},
    {SafetensorsDType::BF16, "BF16", 2},  {SafetensorsDType::U32, "U32", 4},
    {SafetensorsDType::I32, "I32", 4},    {SafetensorsDType::F32, "F32", 4},
    {SafetensorsDType::U64, "U64", 8},    {SafetensorsDType::I64, "I64", 8},
    {SafetensorsDType::F64, "F64", 8},    {SafetensorsDType::F8_E4M3, "F8_E4M3", 1},
    {SafetensorsDType::F8_E5M2, "F8_E5M2", 1},
}};

// A header larger than this is not a checkpoint but an attempt to make us allocate.
constexpr std::uint64_t kMaxHeaderBytes = 100u * 1024 * 1024;

WeightLoadingError corrupt(const std::filesystem::path& path, const std::string& reason)
{
    return {WeightLoadingError::Kind::unreadableFile, path.filename().string() + ": " + reason};
}

}  // namespace

std::string_view toString(SafetensorsDType dtype)
{
    for (const auto& info : kDTypes)
        if (info.dtype == dtype) return info.name;
    return "?";
}

std::optional<SafetensorsDType> safetensorsDTypeFromString(std::string_view name)
{
    for (const auto& info : kDTypes)
        if (info.name == name) return info.dtype;
    return std::nullopt;
}

std::size_t elementSize(SafetensorsDType dtype)
{
    for (const auto& info : kDTypes)
        if (info.dtype == dtype) return info.size;
    return 0;
}

std::int64_t WeightArray::elementCount() const
{
    std::int64_t count = 1;
    for (std::int64_t dim : shape) count *= dim;
    return count;
}

Result<std::shared_ptr<const MappedFile>, WeightLoadingError> MappedFile::open(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return unexpected(corrupt(path, std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unexpected(corrupt(path, "not a regular file"));
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) {
        ::close(fd);
        return unexpected(corrupt(path, "empty file"));
    }
    void* addr = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapError = errno;
    ::close(fd);  // the mapping keeps the file open
    if (addr == MAP_FAILED) return unexpected(corrupt(path, std::strerror(mapError)));
    return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const std::byte*>(addr), size));
}

MappedFile::~MappedFile()
{
    ::munmap(const_cast<std::byte*>(m_data), m_size);
}

namespace SafetensorsFile {

Result<WeightMap, WeightLoadingError> read(const std::filesystem::path& path)
{
    auto mapped = MappedFile::open(path);
    if (!mapped) return unexpected(std::move(mapped).error());
    const std::shared_ptr<const MappedFile> file = *mapped;

    if (file->size() < 8) return unexpected(corrupt(path, "shorter than its header length"));
    std::uint64_t headerLength = 0;
    for (int i = 7; i >= 0; --i) headerLength = (headerLength << 8) | std::to_integer<std::uint64_t>(file->data()[i]);
    if (headerLength > kMaxHeaderBytes || headerLength > file->size() - 8)
        return unexpected(corrupt(path, "header length past the end of the file"));

    const char* headerBegin = reinterpret_cast<const char*>(file->data() + 8);
    const auto header = nlohmann::json::parse(headerBegin, headerBegin + headerLength, nullptr, false);
    if (header.is_discarded() || !header.is_object()) return unexpected(corrupt(path, "header is not a JSON object"));

    const std::byte* dataBegin = file->data() + 8 + headerLength;
    const std::uint64_t dataSize = file->size() - 8 - headerLength;

    WeightMap weights;
    for (const auto& [name, entry] : header.items()) {
        if (name == "__metadata__") continue;
        const auto bad = [&](const std::string& what) { return unexpected(corrupt(path, name + ": " + what)); };
        if (!entry.is_object()) return bad("entry is not an object");

        const auto dtypeIt = entry.find("dtype");
        if (dtypeIt == entry.end() || !dtypeIt->is_string()) return bad("no dtype");
        const auto dtype = safetensorsDTypeFromString(dtypeIt->get_ref<const std::string&>());
        if (!dtype) return bad("unknown dtype " + dtypeIt->get<std::string>());

        const auto shapeIt = entry.find("shape");
        if (shapeIt == entry.end() || !shapeIt->is_array()) return bad("no shape");
        WeightArray array;
        array.dtype = *dtype;
        std::uint64_t bytes = elementSize(*dtype);
        for (const auto& dim : *shapeIt) {
            if (!dim.is_number_unsigned()) return bad("shape is not a list of sizes");
            const auto n = dim.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(INT64_MAX) || __builtin_mul_overflow(bytes, n, &bytes))
                return bad("shape too large");
            array.shape.push_back(static_cast<std::int64_t>(n));
        }

        const auto offsetsIt = entry.find("data_offsets");
        if (offsetsIt == entry.end() || !offsetsIt->is_array() || offsetsIt->size() != 2
            || !(*offsetsIt)[0].is_number_unsigned() || !(*offsetsIt)[1].is_number_unsigned())
            return bad("no data offsets");
        const auto begin = (*offsetsIt)[0].get<std::uint64_t>();
        const auto end = (*offsetsIt)[1].get<std::uint64_t>();
        if (begin > end || end > dataSize) return bad("data offsets past the end of the file");
        if (end - begin != bytes) return bad("data size does not match dtype and shape");

        array.data = dataBegin + begin;
        array.size = static_cast<std::size_t>(bytes);
        array.file = file;
        weights.insert_or_assign(name, std::move(array));
    }
    return weights;
}

}  // namespace SafetensorsFile
