/*
 * Reads back safetensors files that each test builds in its own temporary folder, first through
 * the single-file reader and then through the folder loader. Well-formed files come from
 * SafetensorsWriter's add calls followed by write, while damaged ones go through writeRaw, which
 * lets the declared length, the header text and the data disagree. A read gives either a map from
 * tensor name to array or an error, whose kind and text the tests compare. The loader tests put
 * several files side by side to pin down which are picked up, how a prefix filters and renames
 * tensors, and when the load fails.
 */
#include "SafetensorsWriter.h"
#include "modelsupport/CommonWeightLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Owns a fresh directory for one test and deletes it with its contents on destruction, so paths
// built from path() are good only while the object is in scope.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array, not a pointer to
        // a literal.
        char pattern[] = "/tmp/safetensors-test.XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::vector<std::uint8_t> bytes(std::size_t n)
{
    std::vector<std::uint8_t> out(n);
    // The cast wraps after 255, so the pattern would repeat every 256 bytes.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
    return out;
}

TEST(SafetensorsFileTest, ReadsNamesDtypesShapesAndBytes)
{
    TempFolder dir;
    SafetensorsWriter writer;
    writer.addF32("a.weight", {2, 3}, {1, 2, 3, 4, 5, 6});
    writer.addBF16("b", {4}, {0.5f, -1, 2, 8});
    writer.addU32("c", {1, 2}, {7, 0xFFFFFFFFu});
    // An empty shape is a scalar with one element, hence two bytes. They are little-endian 0x3C00,
    // which is 1.0 in half precision.
    writer.add("scalar", "F16", {}, {0x00, 0x3C});
    writer.write(dir.path() / "m.safetensors");

    auto weights = SafetensorsFile::read(dir.path() / "m.safetensors");
    ASSERT_TRUE(weights) << weights.error().errorDescription();
    ASSERT_EQ(weights->size(), 4u);
    const WeightArray& a = weights->at("a.weight");
    EXPECT_EQ(a.dtype, SafetensorsDType::F32);
    EXPECT_EQ(a.shape, (std::vector<std::int64_t>{2, 3}));
    // The sixth value of the 2x3 tensor starts at byte 5 * 4 = 20. Copying it out avoids relying
    // on the alignment of the data pointer.
    float last;
    std::memcpy(&last, a.data + 20, 4);
    EXPECT_EQ(last, 6.0f);
    EXPECT_EQ(weights->at("b").dtype, SafetensorsDType::BF16);
    // The second word has all its bits set, a value that would not survive a detour through float.
    std::uint32_t word;
    std::memcpy(&word, weights->at("c").data + 4, 4);
    EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(weights->at("scalar").elementCount(), 1);
}

struct CorruptCase {
    const char* name;
    std::uint64_t declaredLength;  // 0: the header's real length
    std::string header;
    std::size_t dataBytes;
    const char* expectedReason;
    // GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would
    // fall back to dumping the raw bytes of the struct.
    friend void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name; }
};

class CorruptSafetensorsTest : public testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptSafetensorsTest, FailsCleanly)
{
    const CorruptCase& c = GetParam();
    TempFolder dir;
    const fs::path file = dir.path() / "bad.safetensors";
    const std::string& header = c.header;
    // Zero stands for the real size, so a header length of 0 can't itself be tested through this
    // table.
    SafetensorsWriter::writeRaw(file, c.declaredLength ? c.declaredLength : header.size(), header, bytes(c.dataBytes));

    auto weights = SafetensorsFile::read(file);
    ASSERT_FALSE(weights);
    EXPECT_EQ(weights.error().kind, WeightLoadingError::Kind::UnreadableFile);
    EXPECT_NE(weights.error().errorDescription().find(c.expectedReason), std::string::npos) << weights.error().errorDescription();
    // Position 0 means the message starts with this text. It holds the bare file name, since the
    // folder's name differs on each run.
    EXPECT_EQ(weights.error().errorDescription().find("Cannot read weights: bad.safetensors: "), 0u);
}

// Each header is meant to break one rule. 0xFFFFFFFFFFFFFFF0 would turn into -16 in signed
// arithmetic. In sizeMismatch three floats need 12 bytes but the offsets span 8, and in
// overflowingShape 2^32 * 2^32 wraps to 0 in 64 bits. The brackets of deeplyNested are balanced,
// so depth is the only thing wrong with them. In headerTooLarge the string alone fills the limit
// and the JSON around it goes over.
INSTANTIATE_TEST_SUITE_P(
    Headers, CorruptSafetensorsTest,
    testing::Values(
        CorruptCase{"lengthPastEnd", 1000, "{}", 0, "header length past the end"},
        CorruptCase{"hugeLength", 0xFFFFFFFFFFFFFFF0ull, "{}", 0, "header length past the end"},
        CorruptCase{"notJson", 0, "{\"a\": [1, 2", 0, "not a JSON object"},
        CorruptCase{"notObject", 0, "[1, 2, 3]", 0, "not a JSON object"},
        CorruptCase{"unknownDtype", 0, R"({"t":{"dtype":"F12","shape":[1],"data_offsets":[0,2]}})", 2, "unknown dtype F12"},
        CorruptCase{"offsetsPastEnd", 0, R"({"t":{"dtype":"F32","shape":[4],"data_offsets":[0,16]}})", 8, "past the end"},
        CorruptCase{"offsetsReversed", 0, R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[8,4]}})", 8, "past the end"},
        CorruptCase{"sizeMismatch", 0, R"({"t":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})", 8, "does not match"},
        CorruptCase{"negativeDim", 0, R"({"t":{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}})", 4, "shape"},
        CorruptCase{"overflowingShape", 0,
                    R"({"t":{"dtype":"F32","shape":[4294967296,4294967296],"data_offsets":[0,4]}})", 4, "shape too large"},
        // Zero elements, but 2^62 * 2 overflows whichever way the sizes are multiplied.
        CorruptCase{"overflowBeforeZero", 0,
                    R"({"t":{"dtype":"U8","shape":[4611686018427387904,2,0],"data_offsets":[0,0]}})", 0, "shape too large"},
        CorruptCase{"deeplyNested", 0, R"({"__metadata__":)" + std::string(100000, '[') + std::string(100000, ']') + "}", 0,
                    "nested too deeply"},
        CorruptCase{"headerTooLarge", 0, R"({"__metadata__":{"a":")" + std::string(SafetensorsFile::kMaxHeaderBytes, 'x') + "\"}}", 0,
                    "header too large"},
        CorruptCase{"noOffsets", 0, R"({"t":{"dtype":"F32","shape":[1]}})", 4, "no data offsets"},
        CorruptCase{"entryNotObject", 0, R"({"t":5})", 0, "not an object"}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

// Three bytes can't even hold the 8-byte length field. An empty file and an absent one must also
// come back as errors.
TEST(SafetensorsFileTest, TooShortAndEmptyFilesFailCleanly)
{
    TempFolder dir;
    std::ofstream(dir.path() / "short.safetensors") << "abc";
    std::ofstream(dir.path() / "empty.safetensors").close();
    EXPECT_FALSE(SafetensorsFile::read(dir.path() / "short.safetensors"));
    EXPECT_FALSE(SafetensorsFile::read(dir.path() / "empty.safetensors"));
    EXPECT_FALSE(SafetensorsFile::read(dir.path() / "absent.safetensors"));
}

TEST(CommonWeightLoaderTest, MergesShardsAndIgnoresOtherFiles)
{
    TempFolder dir;
    SafetensorsWriter first, second, ignored, hidden;
    first.addF32("talker.codec_head.weight", {1}, {1});
    second.addF32("decoder.pre_conv.conv.weight", {1}, {2});
    ignored.addF32("ignored", {1}, {3});
    hidden.addF32("hidden", {1}, {4});
    first.write(dir.path() / "model-00001-of-00002.safetensors");
    second.write(dir.path() / "model-00002-of-00002.safetensors");
    // Tells whether the extension is matched with its case: this file must be passed over, while
    // the dot file below must be loaded.
    ignored.write(dir.path() / "weights.SAFETENSORS");
    hidden.write(dir.path() / ".hidden.safetensors");
    std::ofstream(dir.path() / "model.safetensors.index.json") << "{}";
    fs::create_directory(dir.path() / "sub");
    // Holds the same tensor as the upper-case file, so the count below covers both exclusions: two
    // shards and the hidden file make 3.
    ignored.write(dir.path() / "sub" / "nested.safetensors");

    auto all = CommonWeightLoader::loadAllSafetensors(dir.path());
    ASSERT_TRUE(all) << all.error().errorDescription();
    EXPECT_EQ(all->size(), 3u);
    EXPECT_TRUE(all->contains("talker.codec_head.weight"));
    EXPECT_TRUE(all->contains("decoder.pre_conv.conv.weight"));
    EXPECT_TRUE(all->contains("hidden"));

    // One of the three tensors starts with the prefix, so the others are left out; the last
    // argument decides whether the prefix is cut from the key.
    auto stripped = CommonWeightLoader::loadAllSafetensors(dir.path(), "talker.", true);
    ASSERT_TRUE(stripped);
    EXPECT_EQ(stripped->size(), 1u);
    EXPECT_TRUE(stripped->contains("codec_head.weight"));
    auto kept = CommonWeightLoader::loadAllSafetensors(dir.path(), "talker.", false);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->contains("talker.codec_head.weight"));
}

TEST(CommonWeightLoaderTest, FolderWithoutCheckpointsOrWithACorruptOneFails)
{
    TempFolder dir;
    std::ofstream(dir.path() / "config.json") << "{}";
    // The name contains "safetensors" but ends in .json, so it must not count as a checkpoint.
    std::ofstream(dir.path() / "model.safetensors.index.json") << "{}";
    auto none = CommonWeightLoader::loadAllSafetensors(dir.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().errorDescription(), "No safetensors files found in: " + dir.path().string());

    // Declares 64 header bytes where only two follow. The load must report the unreadable file
    // instead of claiming that no checkpoints were found.
    SafetensorsWriter::writeRaw(dir.path() / "model.safetensors", 64, "{}", {});
    auto corrupt = CommonWeightLoader::loadAllSafetensors(dir.path());
    ASSERT_FALSE(corrupt);
    EXPECT_EQ(corrupt.error().kind, WeightLoadingError::Kind::UnreadableFile);

    EXPECT_FALSE(CommonWeightLoader::loadAllSafetensors(dir.path() / "missing"));
}

}  // namespace
