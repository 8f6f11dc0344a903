/*
 * Runs the file system singleton, and the platform helpers beneath it, against real files in a
 * temporary folder. Descriptions or direct definitions fill its alias table, and the reader,
 * writer, copy and delete calls then resolve names through that table. The table outlives a single
 * test, so the fixture clears it before and after, and loops that load several descriptions clear
 * it between cases. Test data is written with std::filesystem and forward slashes, while the calls
 * under test mostly get backslashes, which also checks the path conversion. Calls expected to end
 * the run are made in a child process, which shares the disk with the test but not its memory.
 */
#include "core/xr_file_system.h"
#include "core/xr_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/xr_file_writer.h"
#include "core/xr_mmap_reader.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Builds repeatable bytes from a 32-bit generator that wraps on overflow, taking the top byte of
// the state at each step. With seed 1 the first state is 1664525 + 1013904223 = 1015568748, whose
// top byte is 60, so the first character is '<'.
std::string pattern_bytes(size_t size, unsigned seed = 1)
{
	std::string bytes(size, '\0');
	uint32_t state = seed;
	for (char& c : bytes) {
		state = state * 1664525u + 1013904223u;
		c = char(state >> 24);
	}
	return bytes;
}

// Creates the parent folders and replaces an existing file. The ASSERT needs a void function and
// returns from this helper alone: the test is marked as failed, but its body goes on after the
// call.
void write_file(const fs::path& path, const std::string& bytes)
{
	// A bare name such as "fs.ltx" has an empty parent path, which names no folder to create.
	if (path.has_parent_path())
		fs::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), std::streamsize(bytes.size()));
	ASSERT_TRUE(out.good()) << path;
}

// Returns a marker text instead of throwing, so that a missing or unreadable file shows up in the
// failed comparison of the caller. An empty file gives an empty string, since reading zero bytes
// leaves the stream good.
std::string read_file(const fs::path& path)
{
	std::error_code error;
	uintmax_t size = fs::file_size(path, error);
	if (error)
		return "<unreadable>";
	std::string bytes(size, '\0');
	std::ifstream in(path, std::ios::binary);
	in.read(bytes.data(), std::streamsize(size));
	return in ? bytes : "<short>";
}

// The length is passed along with the pointer because the data may hold zero bytes, which would
// cut a plain C string short.
std::string reader_bytes(const xr_reader& reader)
{
	return std::string(reinterpret_cast<const char*>(reader.data()), reader.size());
}

// Owner, group and others together: tests for a read-only entry mask with these bits and expect
// nothing to remain.
fs::perms write_bits()
{
	return fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
}

// Removes the write bits and leaves the read and execute bits, so a folder treated this way can
// still be listed and entered, but an unprivileged user can't add or remove its entries.
void make_read_only(const fs::path& path)
{
	fs::permissions(path, write_bits(), fs::perm_options::remove);
}

// Every test runs inside a fresh folder of its own, which is the current folder while it runs.
class file_system_test : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string pattern = ::testing::TempDir() + "file_system_test_XXXXXX";
		// mkdtemp overwrites the six X characters in place, so it needs the writable buffer of the
		// string, and the pattern holds the real folder name afterwards.
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		root_ = pattern;
		// Taken before the move into the new folder, because TearDown has to return to it.
		saved_cwd_ = fs::current_path();
		fs::current_path(root_);
		file_system().clear();
	}

	void TearDown() override
	{
		file_system().clear();
		// The process leaves the folder before it is deleted; otherwise later tests would start
		// from a current folder that no longer exists.
		fs::current_path(saved_cwd_);
		// Folders left read-only by a test would keep their entries from an unprivileged clean-up.
		std::error_code error;
		// A folder is visited before the iterator descends into it, so the access added in the
		// body is in place when increment opens that folder.
		for (auto it = fs::recursive_directory_iterator(root_, error); !error && it != fs::recursive_directory_iterator();
			it.increment(error)) {
			// is_directory follows links and so does a permission change, so without the symlink
			// check a link to a folder would get its target changed.
			if (it->is_directory() && !it->is_symlink())
				fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
		}
		fs::remove_all(root_, error);
	}

	static xr_file_system& file_system() { return xr_file_system::instance(); }

	// The marker tells an undefined alias from one defined with an empty path, which is a valid
	// result in several tests.
	static std::string alias_path(std::string_view name)
	{
		const path_alias* alias = file_system().find_alias(name);
		return alias ? alias->path : "<undefined>";
	}

	// The return value of initialize together with what it printed to stderr.
	struct initialize_result {
		bool ok;
		std::string messages;
	};

	// Writes the description first and captures stderr only around initialize. The result is
	// stored before the captured text is fetched, as fetching also ends the capture.
	static initialize_result initialize_with(const std::string& text, const char* path = "fs.ltx")
	{
		write_file(path, text);
		testing::internal::CaptureStderr();
		bool ok = file_system().initialize(path);
		return {ok, testing::internal::GetCapturedStderr()};
	}

	// The temporary folder of the running test, deleted with its contents in TearDown.
	fs::path root_;
	fs::path saved_cwd_;
};

// An alias name and the exact path it must have, with the backslash that ends a non-empty path.
struct expected_alias {
	const char* name;
	const char* path;
};

// One description text with the aliases it must define and the names that must stay unknown after
// loading it.
struct description_case {
	const char* title;
	const char* text;
	std::vector<expected_alias> defined;
	std::vector<const char*> undefined;
};

// Of the fields after the equals sign, the third is the root and the fourth is appended to it; the
// others leave no trace in the path. So "$a$=x|y|root|add|five|six" gives "root\add\". Loading
// also defines $fs_root$, which is empty here because "fs.ltx" is named without a folder.
TEST_F(file_system_test, initialize_defines_aliases_of_valid_lines)
{
	// Some rules to keep: an indented line is skipped without an error, even if it looks like an
	// alias. A root that names an earlier alias is replaced by its path, while "$d$", used one
	// line before its definition, stays literal and gives "$d$\q\". A value that no bar follows
	// ends at a carriage return, so "r\rjunk|more" gives "r\".
	const description_case cases[] = {
		{"all six fields", "$a$=x|y|root|add|five|six\n", {{"$a$", "root\\add\\"}, {"$fs_root$", ""}}, {}},
		{"fields past the sixth", "$a$ \t=x|y|r|s|5|6|7|8", {{"$a$", "r\\s\\"}}, {}},
		{"comments, blank and indented lines", ";c\n\n \t\n  $b$=x|y|b\n\t$c$=x|y|c\n\r\n\v$d$\n$a$=x|y|p\r\n",
			{{"$a$", "p\\"}}, {"$b$", "$c$", "$d$"}},
		{"bar and space separated", "$game_levels$ = x| y| $fs_root$| levels\\\r\n", {{"$game_levels$", "levels\\"}}, {}},
		{"blanks around values", "$a$=x|y|root \t|\tadd  \r\n", {{"$a$", "root\\add\\"}}, {}},
		{"earlier alias as root, later one literal", "$a$=x|y|base|\n$b$=x|y|$a$|sub\n$c$=x|y|$d$|q\n$d$=x|y|z\n",
			{{"$b$", "base\\sub\\"}, {"$c$", "$d$\\q\\"}, {"$d$", "z\\"}}, {}},
		{"only a root value", "$a$=x|y|root\n$b$=||r\\", {{"$a$", "root\\"}, {"$b$", "r\\"}}, {}},
		{"no value at all", "$a$=x|y|\n$b$=x|y|", {{"$a$", ""}, {"$b$", ""}}, {}},
		{"the rest of a line after a value without bar", "$a$=x|y|r\rjunk|more\n", {{"$a$", "r\\"}}, {}},
		{"only comments and blank lines", ";one\r\n;two\n\n", {{"$fs_root$", ""}}, {"$game_levels$"}},
		{"empty file", "", {{"$fs_root$", ""}}, {}},
		{"a byte-order mark first", "\xEF\xBB\xBF$a$=x|y|root\r\n;c\r\n", {{"$a$", "root\\"}}, {}},
		{"a byte-order mark alone", "\xEF\xBB\xBF", {{"$fs_root$", ""}}, {}},
	};
	for (const description_case& c : cases) {
		SCOPED_TRACE(c.title);
		// The same alias names return in many cases, and defining a name twice makes initialize
		// fail, so leftovers would break the next case.
		file_system().clear();
		initialize_result result = initialize_with(c.text);
		EXPECT_TRUE(result.ok);
		EXPECT_EQ(result.messages.find("can't parse"), std::string::npos) << result.messages;
		for (const expected_alias& e : c.defined) {
			const path_alias* alias = file_system().find_alias(e.name);
			// Fatal rather than EXPECT, because the next line dereferences the pointer.
			ASSERT_NE(alias, nullptr) << e.name;
			EXPECT_EQ(alias->path, e.path) << e.name;
		}
		for (const char* name : c.undefined)
			EXPECT_EQ(file_system().find_alias(name), nullptr) << name;
	}
}

TEST_F(file_system_test, initialize_fails_and_empties_table_on_bad_line)
{
	const struct {
		const char* text;
		unsigned line;
	} cases[] = {
		{"$a$=x|y|r\n$a$=x|y|s\n", 2},
		{"$fs_root$=x|y|r\n", 1},
		{"#x\n", 1},
		{"$a$=x|y|r\n\n[section]\n", 3},
		{"$a$=x|y|r\r\n;c\r\n\r\nname=1\r\n", 4},
		{"$$=x|y|r", 1},
		{"$a b$=x|y|r", 1},
		{"$a-b$=x|y|r", 1},
		{"$ab=x|y|r", 1},
		{"$a", 1},
		{"$a$ x|y|r", 1},
		{"$a$", 1},
		{"$a$=x", 1},
		{"$a$=x\n|y|r\n", 1},
		{"$a$=x|y", 1},
		{"$a$=x|y\r\n", 1},
		// A byte-order mark is skipped only where the file starts.
		{"$a$=x|y|r\n\xEF\xBB\xBF$b$=x|y|r\n", 2},
		{"\xEF\xBB\xBF\xEF\xBB\xBF$a$=x|y|r\n", 1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		file_system().clear();
		initialize_result result = initialize_with(c.text);
		EXPECT_FALSE(result.ok);
		const std::string line = std::to_string(c.line);
		// The number must appear twice, first alone and then behind the file name in the form
		// "fs.ltx:4".
		EXPECT_NE(result.messages.find("can't parse line " + line + "\nfs.ltx:" + line +
					  " is no alias line ($name$ = ...| ...| ...), comment or blank line\n"),
			std::string::npos) << result.messages;
		// A failed load keeps nothing, neither the root defined by the load itself nor aliases
		// from good lines above the bad one.
		EXPECT_EQ(file_system().find_alias("$fs_root$"), nullptr);
		EXPECT_EQ(file_system().find_alias("$a$"), nullptr);
	}
}

TEST_F(file_system_test, initialize_takes_root_from_description_folder)
{
	// The root is the path given to initialize up to and including its last separator, with the
	// separators before it unchanged: "sub/deeper\fs.ltx" gives "sub/deeper\". The middle field is
	// the same file spelled with forward slashes, for write_file, since std::filesystem takes a
	// backslash as a separator only on Windows.
	const struct {
		const char* path;
		const char* file;
		const char* root;
	} cases[] = {
		{"fs.ltx", "fs.ltx", ""},
		{"sub\\fs.ltx", "sub/fs.ltx", "sub\\"},
		{"sub/deeper\\fs.ltx", "sub/deeper/fs.ltx", "sub/deeper\\"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		file_system().clear();
		write_file(c.file, "$game_levels$=x|y|$fs_root$|levels\\\n");
		ASSERT_TRUE(file_system().initialize(c.path));
		EXPECT_EQ(alias_path("$fs_root$"), c.root);
		EXPECT_EQ(alias_path("$game_levels$"), std::string(c.root) + "levels\\");
	}

	// Without an argument, initialize has to find the description under its default name in the
	// current folder.
	file_system().clear();
	write_file(xr_file_system::k_description_file, "$logs$=x|y|logs\n");
	EXPECT_TRUE(file_system().initialize());
	EXPECT_EQ(alias_path("$logs$"), "logs\\");
}

// A missing description is reported by the return value alone. Nothing is printed, in contrast to
// a bad line, and not even $fs_root$ is defined.
TEST_F(file_system_test, initialize_fails_quietly_without_description)
{
	testing::internal::CaptureStderr();
	EXPECT_FALSE(file_system().initialize("missing.ltx"));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(file_system().find_alias("$fs_root$"), nullptr);
}

TEST_F(file_system_test, define_alias_builds_path_from_base_and_name)
{
	ASSERT_NE(file_system().add_alias("$game_levels$", "levels", ""), nullptr);
	// A base that matches a defined alias exactly, including case, is replaced by its path;
	// another base is taken literally. Each non-empty part ends in one backslash, whether or not
	// it came with one, and an empty part adds nothing. "$GAME_LEVELS$" therefore stays as text in
	// the result.
	const struct {
		const char* base;
		const char* text;
		const char* path;
	} cases[] = {
		{"$game_levels$", "l01", "levels\\l01\\"},
		{"$game_levels$", "l01\\", "levels\\l01\\"},
		{"$game_levels$", "", "levels\\"},
		{"$GAME_LEVELS$", "l01", "$GAME_LEVELS$\\l01\\"},
		{"$undefined$", "l01", "$undefined$\\l01\\"},
		{"literal", "l01", "literal\\l01\\"},
		{"literal\\", "", "literal\\"},
		{"", "l01", "l01\\"},
		{"", "", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.base) + " + " + c.text);
		file_system().define_alias("$level$", c.base, c.text);
		EXPECT_EQ(alias_path("$level$"), c.path);
	}

	// An alias may be redefined in terms of itself. The last case left $level$ empty, so its old
	// path plus "terrain" gives "terrain\"; had the name been cleared first, the result would be
	// "$level$\terrain\".
	file_system().define_alias("$level$", "$level$", "terrain");
	EXPECT_EQ(alias_path("$level$"), "terrain\\");
	// add_alias, unlike define_alias, doesn't replace: for a name already present it returns null
	// and leaves the path alone.
	EXPECT_EQ(file_system().add_alias("$level$", "other", ""), nullptr);
	EXPECT_EQ(alias_path("$level$"), "terrain\\");
}

TEST_F(file_system_test, open_reader_gives_file_bytes_through_buffer_or_mapping)
{
	file_system().define_alias("$data$", "data", "");
	// The sizes lie on both sides of the point where readers change from a buffer to a mapping:
	// one byte less than the granularity is still buffered, the granularity itself is mapped. Zero
	// checks that an empty file gives a reader and not null.
	const size_t sizes[] = {0, 10 * 1024, xr_platform::k_mapping_granularity - 1, xr_platform::k_mapping_granularity,
		70 * 1024};
	for (size_t size : sizes) {
		SCOPED_TRACE(size);
		std::string name = "file" + std::to_string(size) + ".bin";
		// Equal seeds: the smaller files are prefixes of the larger ones.
		std::string bytes = pattern_bytes(size);
		write_file("data/" + name, bytes);

		std::unique_ptr<xr_reader> by_alias = file_system().open_reader("$data$", name);
		std::unique_ptr<xr_reader> by_path = file_system().open_reader("data\\" + name);
		ASSERT_NE(by_alias, nullptr);
		ASSERT_NE(by_path, nullptr);
		EXPECT_EQ(reader_bytes(*by_alias), bytes);
		EXPECT_EQ(reader_bytes(*by_path), bytes);
		// The type of the reader is the only visible sign of which way was taken, as both must
		// give the same bytes.
		bool mapped = dynamic_cast<xr_mmap_reader*>(by_alias.get()) != nullptr;
		EXPECT_EQ(mapped, size >= xr_platform::k_mapping_granularity);
		// An empty file has no last byte: size - 1 would wrap around to a huge value and back()
		// would be undefined.
		if (size > 0) {
			by_alias->skip(size - 1);
			EXPECT_EQ(by_alias->read_u8(), uint8_t(bytes.back()));
		}
		EXPECT_TRUE(by_alias->at_end());
	}
}

// Null is the ordinary answer when there is nothing to open: the file is absent, a folder on its
// path is absent, or the alias is unknown. None of these may end the run.
TEST_F(file_system_test, open_reader_returns_none_for_missing_folder_or_undefined_alias)
{
	fs::create_directory("folder");
	file_system().define_alias("$here$", "", "");
	EXPECT_EQ(file_system().open_reader("missing.bin"), nullptr);
	EXPECT_EQ(file_system().open_reader("$here$", "missing.bin"), nullptr);
	EXPECT_EQ(file_system().open_reader("$nowhere$", "missing.bin"), nullptr);
	EXPECT_EQ(file_system().open_reader("missing\\file.bin"), nullptr);
}

// Only a file that is not there is missing: one that is there and cannot be read stops with its
// path and the reason, and a pipe is refused before anything waits on it.
TEST_F(file_system_test, open_reader_stops_on_what_is_there_but_cannot_be_read)
{
	fs::create_directory("folder");
	file_system().define_alias("$here$", "", "");
	struct unreadable_case {
		const char* name;
		const char* reason;
	};
	std::vector<unreadable_case> cases = {{"folder", "it is a folder, not a file"}};
#ifndef _WIN32
	ASSERT_EQ(::mkfifo("pipe", 0600), 0);
	// A link that points to itself can never be resolved, which makes the system report too many
	// levels of links instead of a missing file.
	fs::create_symlink("loop", "loop");
	cases.push_back({"pipe", "it is a named pipe, not a file"});
	cases.push_back({"loop", "Too many levels of symbolic links"});
#endif
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// One text serves three calls: open_reader and regular_file_present end the run with it,
		// while try_open_reader returns null and hands it back in the error string.
		const std::string line = std::string("can't read \"") + c.name + "\": " + c.reason;
		EXPECT_DEATH(file_system().open_reader(c.name), literally(line));
		std::string error;
		EXPECT_EQ(file_system().try_open_reader(c.name, error), nullptr);
		EXPECT_EQ(error, line);
		EXPECT_DEATH(file_system().regular_file_present("$here$", c.name), literally(line));
	}
	// Starts with old text to prove that the call empties it. Callers can then tell the two null
	// results apart: an empty error means the file isn't there, a filled one means it can't be
	// read.
	std::string error = "stale";
	EXPECT_EQ(file_system().try_open_reader("missing.bin", error), nullptr);
	EXPECT_EQ(error, "");
	// The walk in TearDown asks whether an entry is a folder through a call that throws on
	// failure, and this link can't be resolved, so it has to go first.
	fs::remove("loop");
}

TEST_F(file_system_test, open_writer_creates_missing_folder_chain)
{
	file_system().define_alias("$out$", "out", "");
	std::unique_ptr<xr_file_writer> writer = file_system().open_writer("$out$", "a\\b\\c\\file.bin");
	ASSERT_NE(writer, nullptr);
	writer->write_raw("payload", 7);
	EXPECT_TRUE(writer->commit());
	EXPECT_EQ(read_file("out/a/b/c/file.bin"), "payload");

	// This writer commits without a single write, which must still produce the folders and an
	// empty file.
	writer = file_system().open_writer("deep\\er/still\\file.bin");
	ASSERT_NE(writer, nullptr);
	EXPECT_TRUE(writer->commit());
	EXPECT_TRUE(fs::is_regular_file("deep/er/still/file.bin"));
}

TEST_F(file_system_test, open_writer_truncates_and_seeks_within_file)
{
	write_file("file.bin", std::string(100, 'x'));
	std::unique_ptr<xr_file_writer> writer = file_system().open_writer("file.bin");
	ASSERT_NE(writer, nullptr);
	writer->write_u32(0x11111111);
	writer->write_u32(0x22222222);
	// Steps back into the first value: the two bytes of 0xabcd land at offsets 2 and 3, low byte
	// first, and the position becomes 4. Seeking to 8 then returns to the end of the written data.
	writer->seek(2);
	writer->write_u16(0xabcd);
	EXPECT_EQ(writer->tell(), 4u);
	writer->seek(8);
	EXPECT_EQ(writer->tell(), 8u);
	EXPECT_EQ(read_file("file.bin"), std::string(100, 'x')) << "the old file stays until the new one is whole";
	EXPECT_TRUE(writer->commit());
	// Eight bytes remain and none of the hundred x characters, so the commit replaces the old
	// content as a whole instead of writing over its beginning.
	EXPECT_EQ(read_file("file.bin"), std::string("\x11\x11\xcd\xab\x22\x22\x22\x22", 8));
}

// A folder can't be created where a file has the same name. The writer is refused with null and
// the blocking file keeps its content; an undefined alias is refused in the same way.
TEST_F(file_system_test, open_writer_returns_none_when_file_blocks_folder)
{
	write_file("blocker", "keep");
	EXPECT_EQ(file_system().open_writer("blocker\\file.bin"), nullptr);
	EXPECT_EQ(file_system().open_writer("$nowhere$", "file.bin"), nullptr);
	EXPECT_EQ(read_file("blocker"), "keep");
}

TEST_F(file_system_test, file_writer_stops_on_far_seek_or_failed_write)
{
	std::unique_ptr<xr_writer> writer = file_system().open_writer("file.bin");
	ASSERT_NE(writer, nullptr);
	// Offsets must stay below 2^31: 2147483648 ends the run, 2147483647 is accepted. The failing
	// call happens in the child, so this writer is still usable on the next line.
	EXPECT_DEATH(writer->seek(uint64_t(1) << 31), "assertion failed at xr_file_writer");
	writer->seek((uint64_t(1) << 31) - 1);
	EXPECT_EQ(writer->tell(), (uint64_t(1) << 31) - 1);

	// A Linux device that refuses every write as if the disk were full, which gives a real write
	// error without filling anything.
	if (!fs::exists("/dev/full"))
		GTEST_SKIP() << "no /dev/full to fail a write";
	std::unique_ptr<xr_writer> full = file_system().open_writer("/dev/full", write_mode::in_place);
	ASSERT_NE(full, nullptr);
	// Four bytes are enough: the error has to surface during this write, with the path and the
	// reason of the system, and not wait for a commit.
	EXPECT_EXIT(full->write_u32(1), testing::ExitedWithCode(k_exit_system_refused),
		"can't write \"/dev/full\": No space left on device\n.*can't save full!");
}

#ifndef _WIN32
// Another program makes a mapped input shorter while it is read: the read past the new end ends the
// run with a message naming the file and the status of a refused read, not a death by a signal.
TEST_F(file_system_test, a_mapped_input_that_shrinks_while_it_is_read_ends_with_a_message)
{
	// Large enough to be mapped, with whole pages beyond the 100 bytes that are left after the
	// shrink.
	write_file("level.geom", std::string(4 * xr_platform::k_mapping_granularity, 'g'));
	// The rest of the first page can still be read after the shrink, as zeros; touching a later
	// page raises a bus error, which must become the message and the exit status. Printing the sum
	// keeps the loop from being optimized away. The anchors in the pattern require that stderr
	// holds this message and nothing else.
	EXPECT_EXIT(
		{
			std::unique_ptr<xr_reader> reader = file_system().open_reader("level.geom");
			fs::resize_file("level.geom", 100);
			uint8_t sum = 0;
			for (size_t i = 0; i < reader->size(); ++i)
				sum = uint8_t(sum + reader->data()[i]);
			std::printf("%u", sum);
		},
		testing::ExitedWithCode(k_exit_system_refused),
		"^\"level.geom\" changed while it was read: it is shorter than when it was opened\n$");
}
#endif

TEST_F(file_system_test, copy_resource_overwrites_destination)
{
	file_system().define_alias("$src$", "src", "");
	file_system().define_alias("$dst$", "dst", "");
	// One size crosses the copy block several times and ends inside one.
	const size_t sizes[] = {0, 1, 3 * 1024 * 1024 + 17};
	for (size_t size : sizes) {
		SCOPED_TRACE(size);
		std::string bytes = pattern_bytes(size, unsigned(size));
		write_file("src/tex.dds", bytes);
		// At 4 MiB the old destination is longer than the largest source of 3145745 bytes, so a
		// copy that didn't shorten it would leave x characters at the end.
		write_file("dst/tex.dds", std::string(4 * 1024 * 1024, 'x'));
		write_file("dst/renamed.dds", "old");

		file_system().copy_resource("$src$", "tex.dds", "$dst$");
		file_system().copy_resource("$src$", "tex.dds", "$dst$", "renamed.dds");
		EXPECT_EQ(read_file("dst/tex.dds"), bytes);
		EXPECT_EQ(read_file("dst/renamed.dds"), bytes);
		EXPECT_EQ(read_file("src/tex.dds"), bytes);
	}
	// Exactly the two destinations may remain, so a temporary file left behind by a copy would
	// fail here.
	EXPECT_EQ(names_in("dst"), (std::set<std::string>{"renamed.dds", "tex.dds"}));
}

TEST_F(file_system_test, copy_resource_stops_without_source_or_onto_itself)
{
	file_system().define_alias("$top$", "", "");
	file_system().define_alias("$src$", "src", "");
	file_system().define_alias("$dst$", "dst", "");
	write_file("src/tex.dds", "texture");
	write_file("dst/kept.dds", "kept");
	// The message is a regular expression, hence the escaped dollar signs and the open pattern for
	// the paths. An empty new name keeps the name of the source, which is what makes copying from
	// $src$ to $src$ hit the same file.
	const struct {
		const char* src_alias;
		const char* file_name;
		const char* dest_alias;
		const char* new_name;
		const char* message;
	} cases[] = {
		{"$src$", "missing.dds", "$dst$", "", "can't copy \".*missing.dds\" to \".*missing.dds\": "},
		{"$src$", "tex.dds", "$nowhere$", "", "can't copy \".*\": no folder is defined for \\$nowhere\\$"},
		{"$nowhere$", "tex.dds", "$dst$", "", "can't copy \".*\": no folder is defined for \\$nowhere\\$"},
		{"$src$", "tex.dds", "$src$", "", "can't copy \".*\": the destination is the source itself"},
		{"$top$", "src", "$dst$", "kept.dds", "can't copy \".*\": the source is a folder, not a file"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.src_alias) + c.file_name + " -> " + c.dest_alias + c.new_name);
		EXPECT_EXIT(file_system().copy_resource(c.src_alias, c.file_name, c.dest_alias, c.new_name),
			testing::ExitedWithCode(k_exit_system_refused), c.message);
	}
	// The refused copies ran in child processes but on the same disk, so damage to the source or
	// to the existing destination would be visible here.
	EXPECT_EQ(read_file("src/tex.dds"), "texture");
	EXPECT_EQ(read_file("dst/kept.dds"), "kept");
	EXPECT_EQ(names_in("src"), std::set<std::string>{"tex.dds"});
	EXPECT_EQ(names_in("dst"), std::set<std::string>{"kept.dds"});
}

TEST_F(file_system_test, set_read_only_toggles_write_bits_but_refuses_links)
{
	write_file("file", "x");
	// Links can't be created everywhere, so their checks are left out where they aren't possible
	// and the rest of the test still runs.
	const bool links = can_create_symlinks(".");
	if (links)
		fs::create_symlink(fs::absolute("file"), "link");
	xr_platform::file_attributes attributes;

	ASSERT_TRUE(xr_platform::set_read_only("file", true));
	EXPECT_EQ(fs::status("file").permissions() & write_bits(), fs::perms::none);
	ASSERT_TRUE(xr_platform::get_attributes("file", attributes));
	EXPECT_TRUE(attributes.read_only);

	if (links) {
		// The call must refuse a link instead of passing through it, otherwise the target would
		// become writable.
		EXPECT_FALSE(xr_platform::set_read_only("link", false));
		EXPECT_EQ(fs::status("file").permissions() & write_bits(), fs::perms::none);
		// A trailing separator normally makes the system follow a link to its folder; here the
		// attributes must still be those of the link itself.
		ASSERT_TRUE(xr_platform::get_link_attributes("link\\", attributes));
		EXPECT_TRUE(attributes.symlink);
	}

	ASSERT_TRUE(xr_platform::set_read_only("file", false));
	EXPECT_NE(fs::status("file").permissions() & fs::perms::owner_write, fs::perms::none);
	ASSERT_TRUE(xr_platform::get_attributes("file", attributes));
	EXPECT_FALSE(attributes.read_only);
}

TEST_F(file_system_test, file_exists_only_for_readable_non_folders)
{
	if (!can_create_symlinks("."))
		GTEST_SKIP() << "symbolic links cannot be created here";
	write_file("here/file.txt", "x");
	fs::create_directory("here/folder");
	// A relative target is resolved from the folder of the link, so "here/file.txt" would be
	// searched for under "here/here"; the absolute path avoids that.
	fs::create_symlink(fs::absolute("here/file.txt"), "here/file_link");
	fs::create_directory_symlink(fs::absolute("here/folder"), "here/folder_link");
	fs::create_symlink(fs::absolute("here/gone"), "here/dangling");
	file_system().define_alias("$here$", "here", "");
	// Links are followed, and what they lead to decides: a link to a file counts as a file, one to
	// a folder or to nothing doesn't.
	const struct {
		const char* name;
		bool exists;
	} cases[] = {
		{"file.txt", true}, {"folder", false}, {"missing", false},
		{"file_link", true}, {"folder_link", false}, {"dangling", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(file_system().file_exists("$here$", c.name), c.exists) << c.name;
	EXPECT_FALSE(file_system().file_exists("$nowhere$", "file.txt"));
}

// Creates a single level: a missing parent means failure, where create_path would make the whole
// chain. An existing folder counts as success, an existing file of that name doesn't.
TEST_F(file_system_test, create_folder_succeeds_for_new_or_existing_folder)
{
	file_system().define_alias("$here$", "", "");
	write_file("file", "x");
	EXPECT_TRUE(file_system().create_folder("$here$", "new"));
	EXPECT_TRUE(fs::is_directory("new"));
	EXPECT_TRUE(file_system().create_folder("$here$", "new"));
	EXPECT_FALSE(file_system().create_folder("$here$", "file"));
	EXPECT_FALSE(file_system().create_folder("$here$", "missing\\new"));
	EXPECT_FALSE(file_system().create_folder("$nowhere$", "other"));
	// With an undefined alias the name must not fall back to the current folder.
	EXPECT_FALSE(fs::exists("other"));
}

TEST_F(file_system_test, create_path_creates_every_missing_folder)
{
	EXPECT_TRUE(file_system().create_path("p\\q/r\\s\\"));
	EXPECT_TRUE(fs::is_directory("p/q/r/s"));
	EXPECT_TRUE(file_system().create_path("p\\q\\t"));
	EXPECT_TRUE(fs::is_directory("p/q/t"));
	EXPECT_TRUE(file_system().create_path(fs::absolute("abs/olute").string()));
	EXPECT_TRUE(fs::is_directory("abs/olute"));
	write_file("p/file", "x");
	// A file is an obstacle both in the middle of the path and as its last part.
	EXPECT_FALSE(file_system().create_path("p\\file\\sub"));
	EXPECT_FALSE(file_system().create_path("p\\file"));
}

TEST_F(file_system_test, split_path_keeps_case_and_dot)
{
	// The folder keeps its last separator and the extension keeps its dot. The extension starts at
	// the last dot after the last separator, so "lmap.tar.dds" splits into "lmap.tar" and ".dds",
	// while the dot in "a.b\c" belongs to the folder.
	const struct {
		const char* path;
		const char* folder;
		const char* name;
		const char* extension;
	} cases[] = {
		{"Levels\\L01\\Level.Geom", "Levels\\L01\\", "Level", ".Geom"},
		{"level", "", "level", ""},
		{"terrain\\", "terrain\\", "", ""},
		{"a.b\\c", "a.b\\", "c", ""},
		{"lmap.tar.dds", "", "lmap.tar", ".dds"},
		{"/tmp/x/fs.ltx", "/tmp/x/", "fs", ".ltx"},
		{"mixed/sep\\name.", "mixed/sep\\", "name", "."},
		{"", "", "", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		// The question marks reveal an output that was left untouched where it should have been
		// set to an empty string.
		std::string folder = "?", name = "?", extension = "?";
		xr_file_system::split_path(c.path, &folder, &name, &extension);
		EXPECT_EQ(folder, c.folder);
		EXPECT_EQ(name, c.name);
		EXPECT_EQ(extension, c.extension);
		// Outputs that aren't wanted may be null, and the remaining one must come out the same.
		xr_file_system::split_path(c.path, nullptr, &name, nullptr);
		EXPECT_EQ(name, c.name);
	}
	// The length is checked even when no output is asked for.
	EXPECT_DEATH(xr_file_system::split_path(std::string(300, 'a'), nullptr, nullptr, nullptr), "assertion failed");
}

// A level that isn't there is already deleted, so the call succeeds, whether or not the levels
// folder exists. It neither creates nor removes that parent.
TEST_F(file_system_test, delete_level_folder_succeeds_when_nothing_exists)
{
	file_system().define_alias("$game_levels$", "levels", "");
	EXPECT_TRUE(file_system().delete_level_folder("new"));
	fs::create_directory("levels");
	EXPECT_TRUE(file_system().delete_level_folder("new"));
	EXPECT_TRUE(fs::is_directory("levels"));
}

TEST_F(file_system_test, delete_level_folder_removes_read_only_entries)
{
	file_system().define_alias("$game_levels$", "levels", "");
	write_file("levels/new/level", "x");
	write_file("levels/new/locked/level.geom", "y");
	write_file("levels/new/terrain/deep/lmap#1.dds", "z");
	fs::create_directory("levels/new/empty");
	// On POSIX systems, deleting an entry takes write permission on the folder that holds it, so
	// the read-only folders are as much an obstacle as the files. The delete has to restore access
	// on its way down.
	make_read_only("levels/new/level");
	make_read_only("levels/new/locked/level.geom");
	make_read_only("levels/new/locked");
	make_read_only("levels/new/empty");
	make_read_only("levels/new");

	EXPECT_TRUE(file_system().delete_level_folder("new"));
	EXPECT_FALSE(fs::exists("levels/new"));
	EXPECT_TRUE(fs::is_directory("levels"));
}

TEST_F(file_system_test, delete_level_folder_removes_links_but_not_targets)
{
	if (!can_create_symlinks("."))
		GTEST_SKIP() << "symbolic links cannot be created here";
	file_system().define_alias("$game_levels$", "levels", "");
	write_file("outside/dir/keep.txt", "kept");
	write_file("outside/file.txt", "also kept");
	// The targets are made read-only so that a delete which lifts that protection through a link
	// is noticed at the end, even if it leaves the contents alone.
	make_read_only("outside/file.txt");
	make_read_only("outside/dir/keep.txt");
	make_read_only("outside/dir");
	fs::create_directories("levels/new/sub");
	fs::create_directory_symlink(fs::absolute("outside/dir"), "levels/new/dir_link");
	fs::create_symlink(fs::absolute("outside/file.txt"), "levels/new/sub/file_link");
	fs::create_symlink(fs::absolute("outside/gone"), "levels/new/dangling");

	EXPECT_TRUE(file_system().delete_level_folder("new\\"));
	EXPECT_FALSE(fs::exists(fs::symlink_status("levels/new")));
	EXPECT_EQ(read_file("outside/dir/keep.txt"), "kept");
	EXPECT_EQ(read_file("outside/file.txt"), "also kept");
	for (const char* target : {"outside/dir", "outside/dir/keep.txt", "outside/file.txt"})
		EXPECT_EQ(fs::status(target).permissions() & write_bits(), fs::perms::none) << target;
}

TEST_F(file_system_test, delete_level_folder_refuses_roots_files_and_links)
{
#ifndef _WIN32
	// A folder named like a drive; on Windows "c:" is the drive itself, not the test's to fill.
	fs::create_directory("c:");
	write_file("c:/keep.txt", "x");
#endif
	write_file("levels/file", "x");
	write_file("outside/keep.txt", "x");
	const bool links = can_create_symlinks(".");
	if (links)
		fs::create_directory_symlink(fs::absolute("outside"), "levels/link");
	// Base and name together form the alias path, and the empty level name then asks to delete
	// that very path. Deleting something absent succeeds, so a false result for "\levels\new"
	// shows that the form of the path is refused, not that the folder was looked for and missed.
	const struct {
		const char* base;
		const char* name;
	} cases[] = {
		{"", ""},
		{"\\levels", "new"},
		{"c:\\", ""},
		{"C:", ""},
		{"levels", "file"},
		{"levels", "link"},
	};
	for (const auto& c : cases) {
		if (!links && std::string_view(c.name) == "link")
			continue;
		SCOPED_TRACE(std::string(c.base) + " + " + c.name);
		file_system().define_alias("$game_levels$", c.base, c.name);
		EXPECT_FALSE(file_system().delete_level_folder(""));
	}
	// With an empty table there is no levels folder to start from, and the call must fail rather
	// than take the name relative to the current folder.
	file_system().clear();
	EXPECT_FALSE(file_system().delete_level_folder("file"));

#ifndef _WIN32
	EXPECT_TRUE(fs::exists("c:/keep.txt"));
#endif
	EXPECT_TRUE(fs::exists("levels/file"));
	// Compared with the flag because the link exists only where it could be created.
	EXPECT_EQ(fs::is_symlink("levels/link"), links);
	EXPECT_TRUE(fs::exists("outside/keep.txt"));
}

TEST_F(file_system_test, delete_level_folder_keeps_entries_beyond_path_limit)
{
	file_system().define_alias("$game_levels$", "levels", "");
	// "levels\" is 7 characters: 240 more leave room for short entries only, 249 not for the listing
	// pattern, though a one-letter entry would still fit.
	const std::string roomy(240, 'n');
	const std::string tight(249, 't');
	const std::string tight_empty(252, 'e');
	const std::string long_entry(20, 'l');
	// The full path counts against the limit of 260: "levels\", 240 letters and a backslash make
	// 248 characters, so "short" ends at 253 and fits, while the entry of 20 letters would need
	// 268.
	write_file("levels/" + roomy + "/short", "x");
	write_file("levels/" + roomy + "/" + long_entry, "x");
	write_file("levels/" + tight + "/a", "x");
	// An empty folder goes before any limit applies.
	fs::create_directories("levels/" + tight_empty);

	// The result is false although part of the work was done: entries within reach are gone and
	// the one out of reach stays.
	EXPECT_FALSE(file_system().delete_level_folder(roomy));
	EXPECT_FALSE(fs::exists("levels/" + roomy + "/short"));
	EXPECT_TRUE(fs::exists("levels/" + roomy + "/" + long_entry));

	std::string error;
	EXPECT_FALSE(file_system().delete_level_folder(tight, &error));
	EXPECT_TRUE(fs::exists("levels/" + tight + "/a"));
	// The wipe says which path it could not reach and why, so the run stops before writing.
	EXPECT_EQ(error, "\"" + xr_platform::native_path("levels\\" + tight) +
		"\": the path is too long to list the folder (260 characters at most)");

	// The path of this folder has 7 + 252 = 259 characters, which leaves no room for an entry, yet
	// there is none to list or remove.
	EXPECT_TRUE(file_system().delete_level_folder(tight_empty));
	EXPECT_FALSE(fs::exists("levels/" + tight_empty));
}

} // namespace

// A temporary is the name and the suffix, or a short name of its own where the suffix would pass
// the longest name a folder entry may have.
TEST(xr_file_system_names, temporary_names_fit_beside_any_name)
{
	EXPECT_EQ(xr_file_system::instance().temporary_path("levels\\new\\level.ai"), "levels\\new\\level.ai.~tmp");
	// The suffix ".~tmp" has 5 characters, so this is the longest name that can still carry it;
	// one letter more calls for the short form.
	const std::string longest_with_suffix(xr_platform::k_max_name - 5, 'a');
	EXPECT_EQ(xr_file_system::instance().temporary_path("new\\" + longest_with_suffix), "new\\" + longest_with_suffix + ".~tmp");
	const std::string first = xr_file_system::instance().temporary_path("new\\" + longest_with_suffix + "b");
	const std::string second = xr_file_system::instance().temporary_path("new\\" + std::string(xr_platform::k_max_name, 'c'));
	EXPECT_TRUE(first.starts_with("new\\~") && first.ends_with(".~tmp")) << first;
	// Two long names in the same folder must not share a temporary, or one write would replace the
	// data of the other.
	EXPECT_NE(first, second);
	// The fixed parts "new\~" and ".~tmp" take 10 characters, so at most 9 are left for what tells
	// the names apart.
	EXPECT_LT(first.size(), 20u) << "a short name of its own";
}

// Texture names come from level data: one that leaves its folder must not read or write elsewhere.
TEST_F(file_system_test, copy_by_alias_stops_on_names_that_leave_the_folder)
{
	file_system().define_alias("$src$", "src", "");
	// Two levels deep, so a name that climbs out of the folder would land in "dst", where the last
	// check looks for it.
	file_system().define_alias("$dst$", "dst\\level\\", "");
	write_file("src/tex.dds", "texture");
	write_file("src/sub/..x.dds", "dots in a name");
	fs::create_directories("dst/level");

	// Two dots within a longer name are ordinary characters; a check that merely searched for ".."
	// would refuse these valid names.
	file_system().copy_resource("$src$", "sub\\..x.dds", "$dst$", "a..b.dds");
	EXPECT_EQ(read_file("dst/level/a..b.dds"), "dots in a name");
	// Refused are a ".." part with either separator, a leading separator and a drive prefix. The
	// rule applies to the source name and the new name alike, and also to "sub\..", which would
	// lead back to the folder itself.
	const struct {
		const char* file_name;
		const char* new_name;
	} cases[] = {
		{"..\\tex.dds", ""}, {"tex.dds", "..\\escaped.dds"}, {"tex.dds", "sub/../../escaped.dds"},
		{"tex.dds", "\\escaped.dds"}, {"tex.dds", "/tmp/escaped.dds"}, {"tex.dds", "c:escaped.dds"},
		{"tex.dds", "sub\\.."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.file_name) + " -> " + c.new_name);
		EXPECT_DEATH(file_system().copy_resource("$src$", c.file_name, "$dst$", c.new_name),
			"refusing to copy \".*\": the name leaves its folder");
	}
	EXPECT_FALSE(fs::exists("dst/escaped.dds"));
}
