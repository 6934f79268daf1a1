/*
 * Reads safetensors data into a map from tensor name to dtype, shape and a view of the bytes. read
 * maps the file and calls parse, which checks the header length, the JSON and the entries before
 * making views; tensor data is not copied. The views point into the mapping, so read gives each
 * array a share in it, while a direct caller of parse must keep the bytes alive. One dtype table
 * serves both the name conversions and the size checks.
 */
#include "modelsupport/SafetensorsFile.h"

#include "base/EnglishMessages.h"
#include "base/RegularFileOpen.h"

#include <nlohmann/json.hpp>

#include <algorithm>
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

// A dtype without a row here is unknown to the parser, prints as "?" and has element size 0, so a
// new enum value needs a row and a larger array size.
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

WeightLoadingError corrupt(const std::filesystem::path& path, const std::string& reason)
{
    return {WeightLoadingError::Kind::UnreadableFile, path.filename().string() + ": " + reason};
}

WeightLoadingError corrupt(const std::string& name, const std::string& reason)
{
    return {WeightLoadingError::Kind::UnreadableFile, name + ": " + reason};
}

// The deepest nesting of arrays and objects in JSON text, strings skipped; stops counting once
// past `limit`. A checkpoint header nests three deep (header, entry, shape).
int nestingDepth(std::string_view text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is passed over, so \" doesn't end the string, and in
            // \\" the quote does end it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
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

std::optional<std::int64_t> checkedElementCount(std::span<const std::int64_t> shape)
{
    // Starting at 1 gives a scalar, whose shape is empty, one element. Zeros are noted apart from
    // the product, so the result doesn't depend on the order of the sizes.
    std::int64_t product = 1;
    bool empty = false;
    for (const std::int64_t dim : shape) {
        if (dim < 0) return std::nullopt;
        if (dim == 0) empty = true;
        else if (__builtin_mul_overflow(product, dim, &product)) return std::nullopt;
    }
    return empty ? 0 : product;
}

std::int64_t WeightArray::elementCount() const
{
    // A shape that can't be counted reads as 0, the same as an empty array. Arrays from parse have
    // passed this count already.
    return checkedElementCount(shape).value_or(0);
}

Result<std::shared_ptr<const MappedFile>, WeightLoadingError> MappedFile::open(const std::filesystem::path& path)
{
    // Not blocking on a FIFO in the file's place.
    const Result<FileDescriptor, RegularFile::OpenError> file = RegularFile::open(path, O_RDONLY);
    if (!file) return unexpected(corrupt(path, file.error().reason()));
    struct stat st {};
    if (::fstat(file->get(), &st) != 0) return unexpected(corrupt(path, englishErrorText(errno)));
    const auto size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file gets its own message first.
    if (size == 0) return unexpected(corrupt(path, "empty file"));
    void* addr = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file->get(), 0);
    const int mapError = errno;  // the mapping keeps the file open once the descriptor is closed
    if (addr == MAP_FAILED) return unexpected(corrupt(path, englishErrorText(mapError)));
    return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const std::byte*>(addr), size));
}

// Runs when the last holder of the shared pointer lets go. Data pointers into the mapping are
// invalid from then on.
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
    auto weights = parse({file->data(), file->size()}, path.filename().string());
    if (weights)
        for (auto& [name, array] : *weights) array.file = file;
    return weights;
}

Result<WeightMap, WeightLoadingError> parse(std::span<const std::byte> bytes, const std::string& fileName)
{
    if (bytes.size() < 8) return unexpected(corrupt(fileName, "shorter than its header length"));
    std::uint64_t headerLength = 0;
    // The length is stored little-endian. Going from byte 7 down to byte 0 gives the same value on
    // any host: 10 01 followed by six zero bytes is 0x0110, or 272.
    for (int i = 7; i >= 0; --i) headerLength = (headerLength << 8) | std::to_integer<std::uint64_t>(bytes[static_cast<std::size_t>(i)]);
    // Subtracting on the right avoids 8 + headerLength, which could wrap for a huge length. The
    // size test above keeps the subtraction from going below zero.
    if (headerLength > bytes.size() - 8) return unexpected(corrupt(fileName, "header length past the end of the file"));
    // A header larger or deeper than any checkpoint's is an attempt to make us allocate.
    if (headerLength > kMaxHeaderBytes) return unexpected(corrupt(fileName, "header too large"));
    const std::string_view headerText(reinterpret_cast<const char*>(bytes.data() + 8), headerLength);
    // Measured on the text, before the parser builds nested values from it.
    if (nestingDepth(headerText, kMaxHeaderDepth) > kMaxHeaderDepth) return unexpected(corrupt(fileName, "header nested too deeply"));

    const auto header = nlohmann::json::parse(headerText.begin(), headerText.end(), nullptr, false);
    if (header.is_discarded() || !header.is_object()) return unexpected(corrupt(fileName, "header is not a JSON object"));

    // Tensor offsets count from the end of the header, not from the start of the file.
    const std::byte* dataBegin = bytes.data() + 8 + headerLength;
    const std::uint64_t dataSize = bytes.size() - 8 - headerLength;

    WeightMap weights;
    for (const auto& item : header.items()) {
        const std::string& name = item.key();
        const auto& entry = item.value();
        // This reserved key holds free-form notes instead of a tensor, so the entry checks don't
        // apply.
        if (name == "__metadata__") continue;
        const auto bad = [&](const std::string& what) { return unexpected(corrupt(fileName, name + ": " + what)); };
        if (!entry.is_object()) return bad("entry is not an object");

        const auto dtypeIt = entry.find("dtype");
        if (dtypeIt == entry.end() || !dtypeIt->is_string()) return bad("no dtype");
        const auto dtype = safetensorsDTypeFromString(dtypeIt->get_ref<const std::string&>());
        if (!dtype) return bad("unknown dtype " + dtypeIt->get<std::string>());

        const auto shapeIt = entry.find("shape");
        if (shapeIt == entry.end() || !shapeIt->is_array()) return bad("no shape");
        WeightArray array;
        array.dtype = *dtype;
        for (const auto& dim : *shapeIt) {
            // The parser marks non-negative integers as unsigned, so negative and fractional sizes
            // fail here. The bound below keeps the cast to int64_t from changing the value.
            if (!dim.is_number_unsigned()) return bad("shape is not a list of sizes");
            const auto n = dim.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(INT64_MAX)) return bad("shape too large");
            array.shape.push_back(static_cast<std::int64_t>(n));
        }
        // Counted with every size but zeros, so that [2^62, 2, 0] is refused like [2^62, 2].
        const std::optional<std::int64_t> count = checkedElementCount(array.shape);
        std::uint64_t bytesOfArray = 0;
        // The test of count comes first, so that it is not read when absent. Bytes can overflow
        // where elements don't: 2^61 F64 values would need 2^64 bytes.
        if (!count || __builtin_mul_overflow(static_cast<std::uint64_t>(*count), elementSize(*dtype), &bytesOfArray))
            return bad("shape too large");

        const auto offsetsIt = entry.find("data_offsets");
        if (offsetsIt == entry.end() || !offsetsIt->is_array() || offsetsIt->size() != 2
            || !(*offsetsIt)[0].is_number_unsigned() || !(*offsetsIt)[1].is_number_unsigned())
            return bad("no data offsets");
        const auto begin = (*offsetsIt)[0].get<std::uint64_t>();
        const auto end = (*offsetsIt)[1].get<std::uint64_t>();
        // With begin <= end <= dataSize the range lies inside the data, and the subtraction below
        // can't wrap.
        if (begin > end || end > dataSize) return bad("data offsets past the end of the file");
        // F32 with shape [2, 3] needs 24 bytes, so offsets 8 and 32 fit. Readers can therefore
        // rely on size agreeing with shape and dtype.
        if (end - begin != bytesOfArray) return bad("data size does not match dtype and shape");

        // Only the view is set here. The owning file pointer is left for read to fill in.
        array.data = dataBegin + begin;
        array.size = static_cast<std::size_t>(bytesOfArray);
        weights.insert_or_assign(name, std::move(array));
    }
    return weights;
}

}  // namespace SafetensorsFile
