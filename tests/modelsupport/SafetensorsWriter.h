#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes safetensors files for tests: tensors are laid out one after the other in the order
// added, the header is compact JSON padded with blanks to a multiple of 8.
class SafetensorsWriter final {
public:
    void add(const std::string& name, const std::string& dtype, std::vector<std::int64_t> shape, std::vector<std::uint8_t> bytes);
    void addF32(const std::string& name, std::vector<std::int64_t> shape, const std::vector<float>& values);
    void addF16(const std::string& name, std::vector<std::int64_t> shape, const std::vector<float>& values);
    void addBF16(const std::string& name, std::vector<std::int64_t> shape, const std::vector<float>& values);
    void addU32(const std::string& name, std::vector<std::int64_t> shape, const std::vector<std::uint32_t>& values);

    std::string header() const;
    std::vector<std::uint8_t> data() const;
    void write(const std::filesystem::path& path) const;

    // A file made of an 8-byte length (as given), the header text and the data bytes.
    static void writeRaw(const std::filesystem::path& path, std::uint64_t declaredHeaderLength, const std::string& header,
                         const std::vector<std::uint8_t>& data);

private:
    struct Entry {
        std::string name;
        std::string dtype;
        std::vector<std::int64_t> shape;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Entry> m_entries;
};

// Round to the nearest bfloat16 (ties to even), as MLX stores scales.
std::uint16_t toBF16(float value);
float fromBF16(std::uint16_t bits);
