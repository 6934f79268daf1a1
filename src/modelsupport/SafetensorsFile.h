#pragma once

#include "modelsupport/WeightLoadingError.h"
#include "base/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Element types a safetensors file can declare.
enum class SafetensorsDType { BOOL, U8, I8, U16, I16, F16, BF16, U32, I32, F32, U64, I64, F64, F8_E4M3, F8_E5M2 };

std::string_view toString(SafetensorsDType dtype);
std::optional<SafetensorsDType> safetensorsDTypeFromString(std::string_view name);
std::size_t elementSize(SafetensorsDType dtype);

// The number of elements of `shape`: none when a size is negative or when the sizes other than
// zero multiply past int64, so no order of multiplying them can overflow.
std::optional<std::int64_t> checkedElementCount(std::span<const std::int64_t> shape);

// A read-only memory mapping of a whole file; unmapped when the last holder lets go.
class MappedFile final {
public:
    static Result<std::shared_ptr<const MappedFile>, WeightLoadingError> open(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::byte* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    MappedFile(const std::byte* data, std::size_t size) : m_data(data), m_size(size) {}
    const std::byte* m_data;
    std::size_t m_size;
};

// One stored array: dtype, shape (outermost axis first, as written) and its bytes inside the
// mapping, which `file` keeps alive. The bytes may be unaligned: read them with memcpy.
struct WeightArray {
    SafetensorsDType dtype = SafetensorsDType::F32;
    std::vector<std::int64_t> shape;
    const std::byte* data = nullptr;
    std::size_t size = 0;
    std::shared_ptr<const MappedFile> file;

    // Arrays from SafetensorsFile::read always have a count; others give 0 when they have none.
    std::int64_t elementCount() const;
};

// Tensor name (the key exactly as stored) to array.
using WeightMap = std::unordered_map<std::string, WeightArray>;

// Reads the tensors of one safetensors file over a memory mapping. The file is outside input:
// the header length, every offset, size, shape and dtype is checked, and a corrupt file gives
// `unreadableFile`, never a read outside the mapping. The header is bounded in size and nesting,
// so a hostile one cannot make the parser take more than a few times its size in memory.
namespace SafetensorsFile {

inline constexpr std::uint64_t kMaxHeaderBytes = 4u << 20;  // some 30,000 tensors
inline constexpr int kMaxHeaderDepth = 8;

Result<WeightMap, WeightLoadingError> read(const std::filesystem::path& path);

// The same checks over bytes in memory (the whole file); the arrays point into `bytes`, which
// must outlive them. `name` stands for the file in error texts.
Result<WeightMap, WeightLoadingError> parse(std::span<const std::byte> bytes, const std::string& name);

}  // namespace SafetensorsFile
