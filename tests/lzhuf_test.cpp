#include "core/xr_lzhuf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sha256.h"
#include "tests/test_support.h"

namespace {

// Vectors made by an independent encoder; MANIFEST.txt gives each file's size and SHA-256.
const std::filesystem::path k_fixture_dir = std::filesystem::path(TERRASTITCH_SOURCE_DIR) / "tests/data/lzhuf";

struct fixture_file {
	size_t size = 0;
	std::string sha256;
};

// "name | raw N | lzh N | raw sha256 HEX | lzh sha256 HEX" per vector, keyed by "name.raw" and
// "name.lzh"; comment lines start with '#', description lines with a blank.
std::map<std::string, fixture_file> read_manifest(const std::filesystem::path& path)
{
	std::map<std::string, fixture_file> files;
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line)) {
		if (line.empty() || line[0] == '#' || line[0] == ' ')
			continue;
		std::istringstream fields(line);
		std::string name, bar, raw_word, lzh_word, sha_word;
		fixture_file raw, lzh;
		fields >> name >> bar >> raw_word >> raw.size >> bar >> lzh_word >> lzh.size >> bar >> raw_word >>
			sha_word >> raw.sha256 >> bar >> lzh_word >> sha_word >> lzh.sha256;
		if (fields) {
			files[name + ".raw"] = raw;
			files[name + ".lzh"] = lzh;
		}
	}
	return files;
}

// What is wrong with a fixture file against its manifest entry, or "" when it matches.
std::string fixture_problem(const std::filesystem::path& path, const fixture_file& expected,
	std::vector<uint8_t>& bytes)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return "missing fixture " + path.string();
	bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	if (bytes.size() != expected.size)
		return "fixture " + path.string() + " holds " + std::to_string(bytes.size()) +
			" bytes; the manifest says " + std::to_string(expected.size);
	if (std::string sum = sha256_hex(bytes); sum != expected.sha256)
		return "fixture " + path.string() + " has SHA-256 " + sum + "; the manifest says " + expected.sha256;
	return "";
}

// Fails the calling test with a message (wrap the call in ASSERT_NO_FATAL_FAILURE) when the file
// is missing, is not in the manifest or does not match it.
void read_fixture(const std::string& name, std::vector<uint8_t>& bytes)
{
	static const std::map<std::string, fixture_file> manifest = read_manifest(k_fixture_dir / "MANIFEST.txt");
	auto entry = manifest.find(name);
	ASSERT_NE(entry, manifest.end()) << name << " is not listed in " << (k_fixture_dir / "MANIFEST.txt").string();
	std::string problem = fixture_problem(k_fixture_dir / name, entry->second, bytes);
	ASSERT_EQ(problem, "");
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& payload)
{
	return lzhuf_decode(payload.data(), payload.size());
}

} // namespace

class lzhuf_vector : public testing::TestWithParam<const char*> {};

TEST_P(lzhuf_vector, decode_matches_raw_bytes)
{
	std::vector<uint8_t> packed, raw;
	ASSERT_NO_FATAL_FAILURE(read_fixture(std::string(GetParam()) + ".lzh", packed));
	ASSERT_NO_FATAL_FAILURE(read_fixture(std::string(GetParam()) + ".raw", raw));
	EXPECT_TRUE(decode(packed) == raw);
}

INSTANTIATE_TEST_SUITE_P(fixtures, lzhuf_vector,
	testing::Values("empty", "one_byte", "three_spaces", "sentence", "abc_repeat_2000", "random_64k",
		"structured_200k", "zeros_1m"),
	[](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(lzhuf, decode_twice_gives_same_bytes)
{
	std::vector<uint8_t> first, second, sentence;
	ASSERT_NO_FATAL_FAILURE(read_fixture("structured_200k.lzh", first));
	ASSERT_NO_FATAL_FAILURE(read_fixture("sentence.lzh", second));
	ASSERT_NO_FATAL_FAILURE(read_fixture("sentence.raw", sentence));
	auto a = decode(first);
	auto b = decode(second);
	EXPECT_TRUE(decode(first) == a);
	EXPECT_TRUE(decode(second) == b);
	EXPECT_TRUE(b == sentence);
}

TEST(lzhuf, decode_rejects_payload_without_size)
{
	// Three bytes are one short of the size field; the second call covers an empty payload.
	const uint8_t payload[3] = {1, 0, 0};
	EXPECT_DEATH(lzhuf_decode(payload, sizeof(payload)), "assertion failed");
	EXPECT_DEATH(lzhuf_decode(payload, 0), "assertion failed");
}

TEST(lzhuf, decode_rejects_final_match_past_stated_size)
{
	// The only symbol is a 3-byte match; a stated size of 2 cannot be met exactly.
	std::vector<uint8_t> packed;
	ASSERT_NO_FATAL_FAILURE(read_fixture("three_spaces.lzh", packed));
	packed[0] = 2;
	EXPECT_DEATH(decode(packed), "assertion failed");
}



TEST(lzhuf, decode_rejects_size_no_stream_can_yield)
{
	// Ten stream bytes claiming 64 MiB: refused at once rather than decoded from zero padding.
	std::vector<uint8_t> packed = {0, 0, 0, 4, 0xe6, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
	EXPECT_DEATH(decode(packed), "assertion failed at xr_lzhuf");
}

TEST(lzhuf_fixtures, manifest_lists_both_files_of_every_vector)
{
	auto manifest = read_manifest(k_fixture_dir / "MANIFEST.txt");
	EXPECT_EQ(manifest.size(), 16u);
	EXPECT_EQ(manifest["zeros_1m.raw"].size, 1048576u);
	EXPECT_EQ(manifest["empty.raw"].sha256, sha256_hex({}));
}

TEST(lzhuf_fixtures, sha256_matches_known_digests)
{
	EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
	EXPECT_EQ(sha256_hex({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
	// 56 bytes: the length no longer fits the first block.
	std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
	EXPECT_EQ(sha256_hex(std::vector<uint8_t>(two_blocks.begin(), two_blocks.end())),
		"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(lzhuf_fixtures, damaged_or_missing_fixture_is_named_not_read)
{
	temp_folder folder;
	const fixture_file sentence = read_manifest(k_fixture_dir / "MANIFEST.txt")["sentence.lzh"];
	std::string good = read_whole_file(k_fixture_dir / "sentence.lzh");
	std::string changed = good;
	changed[10] ^= 1;
	struct damage {
		const char* name;
		std::optional<std::string> bytes; // none: no file at all
		std::string expected;
	} cases[] = {
		{"missing", std::nullopt, "missing fixture"},
		{"truncated", good.substr(0, 10), "holds 10 bytes; the manifest says 64"},
		{"changed", changed, "; the manifest says " + sentence.sha256},
	};
	for (const damage& c : cases) {
		std::filesystem::path path = folder.path() / c.name;
		if (c.bytes)
			write_text_file(path, *c.bytes);
		std::vector<uint8_t> bytes;
		std::string problem = fixture_problem(path, sentence, bytes);
		EXPECT_NE(problem.find(c.expected), std::string::npos) << c.name << ": " << problem;
		EXPECT_NE(problem.find(path.string()), std::string::npos) << c.name << ": " << problem;
	}
	std::vector<uint8_t> bytes;
	write_text_file(folder.path() / "good", good);
	EXPECT_EQ(fixture_problem(folder.path() / "good", sentence, bytes), "");
}
