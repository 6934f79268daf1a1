/*
 * Collects tensors in memory and writes them out as safetensors files. The typed add functions
 * turn their values into raw bytes and pass them to add, which queues an entry; header and data
 * then walk that queue in the same order, which keeps the offsets true to the bytes. Shapes are
 * recorded as given, without comparing them to the byte count. Values are copied in the byte order
 * of the host.
 */
#include "SafetensorsWriter.h"

#include <ggml.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

std::uint16_t toBF16(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Carries into the upper half when the dropped half is above 0x8000, or equal to it while the
    // kept part is odd. So 0x3F808000 becomes 0x3F80FFFF and yields 0x3F80, while 0x3F818000
    // becomes 0x3F820000 and yields 0x3F82.
    bits += 0x7FFF + ((bits >> 16) & 1);
    return static_cast<std::uint16_t>(bits >> 16);
}

float fromBF16(std::uint16_t bits)
{
    // A bfloat16 is the upper half of a float, so widening with zero bits is exact.
    const std::uint32_t wide = static_cast<std::uint32_t>(bits) << 16;
    float value;
    std::memcpy(&value, &wide, 4);
    return value;
}

void SafetensorsWriter::add(const std::string& name, const std::string& dtype, std::vector<std::int64_t> shape,
                            std::vector<std::uint8_t> bytes)
{
    m_entries.push_back({name, dtype, std::move(shape), std::move(bytes)});
}

void SafetensorsWriter::addF32(const std::string& name, std::vector<std::int64_t> shape, const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    add(name, "F32", std::move(shape), std::move(bytes));
}

void SafetensorsWriter::addF16(const std::string& name, std::vector<std::int64_t> shape, const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ggml_fp16_t h = ggml_fp32_to_fp16(values[i]);
        std::memcpy(bytes.data() + 2 * i, &h, 2);
    }
    add(name, "F16", std::move(shape), std::move(bytes));
}

void SafetensorsWriter::addBF16(const std::string& name, std::vector<std::int64_t> shape, const std::vector<float>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint16_t h = toBF16(values[i]);
        std::memcpy(bytes.data() + 2 * i, &h, 2);
    }
    add(name, "BF16", std::move(shape), std::move(bytes));
}

void SafetensorsWriter::addU32(const std::string& name, std::vector<std::int64_t> shape, const std::vector<std::uint32_t>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    add(name, "U32", std::move(shape), std::move(bytes));
}

std::string SafetensorsWriter::header() const
{
    // Keeps the tensors in the order added, where a plain json object would sort them by name.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["__metadata__"] = {{"format", "mlx"}};
    std::size_t offset = 0;
    for (const auto& e : m_entries) {
        // Offsets count from the start of the data and exclude the end: six F32 values give [0,
        // 24], and four BF16 values after them [24, 32].
        json[e.name] = {{"dtype", e.dtype}, {"shape", e.shape}, {"data_offsets", {offset, offset + e.bytes.size()}}};
        offset += e.bytes.size();
    }
    std::string text = json.dump();
    // Rounds up to a multiple of 8, so 61 becomes 64 and 64 stays. Trailing blanks are valid JSON
    // whitespace.
    text.resize((text.size() + 7) / 8 * 8, ' ');
    return text;
}

std::vector<std::uint8_t> SafetensorsWriter::data() const
{
    std::vector<std::uint8_t> bytes;
    for (const auto& e : m_entries) bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
    return bytes;
}

void SafetensorsWriter::write(const std::filesystem::path& path) const
{
    const std::string text = header();
    writeRaw(path, text.size(), text, data());
}

void SafetensorsWriter::writeRaw(const std::filesystem::path& path, std::uint64_t declaredHeaderLength, const std::string& header,
                                 const std::vector<std::uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Shifting puts the lowest byte first on any host. The length is written as given, whatever
    // the size of the header.
    for (int i = 0; i < 8; ++i) out.put(static_cast<char>((declaredHeaderLength >> (8 * i)) & 0xFF));
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}
