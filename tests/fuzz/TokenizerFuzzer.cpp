// The tokenizer's three files, then encoding and decoding with what they loaded. The input is
// "vocab.json", "merges.txt" and "tokenizer_config.json" joined by the line "#--\n".
#include "modelsupport/Qwen3Tokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

fs::path folder;

void removeFolder() { fs::remove_all(folder); }

void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);  // each load prints a summary line
    char pattern[] = "/tmp/tokenizer-fuzz.XXXXXX";
    folder = ::mkdtemp(pattern);
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (int i = 0; i < 2; ++i) {
        const std::size_t cut = input.find("#--\n");
        parts[i] = input.substr(0, cut);
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 4);
    }
    parts[2] = input;
    writeFile(folder / "vocab.json", parts[0]);
    writeFile(folder / "merges.txt", parts[1]);
    writeFile(folder / "tokenizer_config.json", parts[2]);

    Qwen3Tokenizer tokenizer;
    if (!tokenizer.load(folder / "vocab.json")) return 0;
    // Text from every part, so merges and tokens meet text that can match them.
    for (const std::string_view text : {parts[0], parts[1], std::string_view("Hello world\n\t  <|im_start|> caf\xC3\xA9 \xF0\x9F\x98\x80")}) {
        const std::vector<int> ids = tokenizer.encode(text);
        (void)tokenizer.decode(ids);
    }
    std::vector<int> ids;
    for (int id = -2; id < 300; ++id) ids.push_back(id);
    ids.push_back(151643);
    (void)tokenizer.decode(ids);
    return 0;
}
