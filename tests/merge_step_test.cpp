/*
 * Runs run_step on a plain list of numbers, with the parent, child and merged files under p, c and
 * d of a temporary folder. The step loads both sides into test_list objects, lets process raise
 * the child's values by 100 and merge append them, then writes the result. The tests compare that
 * file, the step's result, its stderr lines and its report. The process hook shares
 * processed_with_parent with the tests, so SetUp resets it.
 */
#include <gtest/gtest.h>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "merge/merge_step.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// A list of u32 values: the child's gain 100, then follow the parent's.
struct test_list {
	std::vector<uint32_t> values;
	void load(xr_reader& r)
	{
		while (!r.at_end())
			values.push_back(r.read_u32());
	}
	void save(xr_writer& w)
	{
		for (uint32_t v : values)
			w.write_u32(v);
	}
};

// Templates in the headers included above can find this, process and merge just by
// argument-dependent lookup, so they must stay in the namespace of test_list.
std::vector<record_count> record_counts(const test_list& list) { return {{"values", list.values.size()}}; }

// Holds -1 until process runs, then 0 when it got no parent and 1 when it got one.
int processed_with_parent = -1;

void process(test_list* parent, test_list& child, const step_inputs&)
{
	processed_with_parent = parent != nullptr;
	for (uint32_t& v : child.values)
		v += 100;
}

void merge(test_list& parent, test_list& child)
{
	parent.values.insert(parent.values.end(), child.values.begin(), child.values.end());
	// The report test still expects 3 child records merged, so the step has to count the child
	// before this empties it.
	child.values.clear();
}

std::string u32s(std::initializer_list<uint32_t> values)
{
	xr_memory_writer w;
	for (uint32_t v : values)
		w.write_u32(v);
	return std::string(reinterpret_cast<const char*>(w.data()), w.size());
}

class merge_step_test : public testing::Test {
protected:
	void SetUp() override
	{
		use_level_folders(root.path());
		processed_with_parent = -1;
	}
	step_result run(bool required, xr_file_system& files = xr_file_system::instance())
	{
		return run_step("list.bin", make_step_object<test_list>, required, required,
			step_inputs(0, nullptr, nullptr, nullptr, &files)).result;
	}
	fs::path file(const char* level) { return root.path() / level / "list.bin"; }
	static step_inputs handed_files() { return step_inputs(0, nullptr, nullptr, nullptr, &xr_file_system::instance()); }

	temp_folder root;
};

} // namespace

TEST_F(merge_step_test, appends_processed_child_behind_parent)
{
	write_text_file(file("p"), u32s({1, 2}));
	write_text_file(file("c"), u32s({3}));
	testing::internal::CaptureStderr();
	EXPECT_EQ(run(true), step_result::merged);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"list.bin\n...reading parent\n...reading child\n...process\n...merge\n...writing merged\n");
	EXPECT_EQ(processed_with_parent, 1);
	EXPECT_EQ(read_whole_file(file("d")), u32s({1, 2, 103}));
}

TEST_F(merge_step_test, report_counts_records_and_hashes_the_files_read_and_written)
{
	write_text_file(file("p"), u32s({1, 2}));
	write_text_file(file("c"), u32s({3, 4, 5}));
	const step_report report = run_step("list.bin", make_step_object<test_list>, true, true, handed_files());
	// An ASSERT cannot be used in a lambda that returns a value, so an empty list yields the
	// largest uint64_t, which fails the comparison instead of reading past the end.
	auto count = [](const std::vector<record_count>& counts) {
		EXPECT_EQ(counts.size(), 1u);
		return counts.empty() ? uint64_t(-1) : counts[0].count;
	};
	EXPECT_EQ(count(report.records.parent_read), 2u);
	EXPECT_EQ(count(report.records.child_read), 3u);
	EXPECT_EQ(count(report.records.parent_merged), 2u);
	EXPECT_EQ(count(report.records.child_merged), 3u);
	EXPECT_EQ(count(report.records.merged), 5u);
	auto digest_of = [](const std::string& bytes) { return file_digest{bytes.size(), content_hash(bytes.data(), bytes.size())}; };
	// Digests are of the bytes on disk: the child's is that of 3, 4, 5, not of the processed 103,
	// 104, 105.
	EXPECT_EQ(report.digests.parent, digest_of(u32s({1, 2})));
	EXPECT_EQ(report.digests.child, digest_of(u32s({3, 4, 5})));
	EXPECT_EQ(report.digests.written, digest_of(read_whole_file(file("d"))));

	// A file copied through unread is neither counted nor hashed by the step.
	fs::remove(file("c"));
	const step_report copied = run_step("list.bin", make_step_object<test_list>, false, false, handed_files());
	EXPECT_EQ(copied.fate, file_fate::parent_copied);
	EXPECT_TRUE(copied.records.merged.empty());
	EXPECT_FALSE(copied.digests.parent || copied.digests.written);
}

// Each merge's file system of its own: a step reads and writes where the one it is handed points,
// whatever the program's own names.
TEST_F(merge_step_test, reads_and_writes_through_the_file_system_it_is_handed)
{
	// The two folder trees hold different values, so a read or write through the wrong file system
	// shows up as wrong numbers or a file in the wrong place.
	temp_folder other_root;
	xr_file_system other;
	use_level_folders(other_root.path(), other);
	write_text_file(file("p"), u32s({1}));
	write_text_file(file("c"), u32s({2}));
	write_text_file(other_root.path() / "p" / "list.bin", u32s({5}));
	write_text_file(other_root.path() / "c" / "list.bin", u32s({6, 7}));
	EXPECT_EQ(run(true, other), step_result::merged);
	EXPECT_EQ(read_whole_file(other_root.path() / "d" / "list.bin"), u32s({5, 106, 107}));
	EXPECT_FALSE(fs::exists(file("d")));
	EXPECT_EQ(run(true), step_result::merged);
	EXPECT_EQ(read_whole_file(file("d")), u32s({1, 102}));
	EXPECT_EQ(read_whole_file(other_root.path() / "d" / "list.bin"), u32s({5, 106, 107}));
}

TEST_F(merge_step_test, optional_files_missing_on_one_side)
{
	write_text_file(file("p"), u32s({1, 2}));
	// Without a child the parent's file is copied unchanged and process is not called, which the
	// -1 shows.
	EXPECT_EQ(run(false), step_result::child_missing);
	EXPECT_EQ(read_whole_file(file("d")), u32s({1, 2}));
	EXPECT_EQ(processed_with_parent, -1);

	fs::remove(file("p"));
	fs::remove(file("d"));
	write_text_file(file("c"), u32s({7}));
	EXPECT_EQ(run(false), step_result::merged);
	// A missing parent still counts as a merge: process gets null, and 7 + 100 is written.
	EXPECT_EQ(processed_with_parent, 0);
	EXPECT_EQ(read_whole_file(file("d")), u32s({107}));
}

TEST_F(merge_step_test, neither_file_writes_nothing)
{
	testing::internal::CaptureStderr();
	EXPECT_EQ(run(false), step_result::child_missing);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "list.bin\n...reading parent\n...reading child\n");
	EXPECT_FALSE(fs::exists(file("d")));
}

TEST_F(merge_step_test, required_files_missing_stop_the_program)
{
	// A death check runs its statement in a child process. The parent is checked first, so adding
	// one file at a time moves the stop to the next check.
	EXPECT_DEATH(run(true), "can't load list.bin for parent location");
	write_text_file(file("p"), u32s({1}));
	EXPECT_DEATH(run(true), "can't load list.bin for child location");
	write_text_file(file("c"), u32s({1}));
	// With both inputs present, a plain file named d makes writing d/list.bin fail.
	fs::remove_all(root.path() / "d");
	write_text_file(root.path() / "d", "a file where the folder should be");
	EXPECT_DEATH(run(true), "can't save list.bin!");
}
