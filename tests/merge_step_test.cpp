#include <gtest/gtest.h>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "terrastitch/merge_step.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// A list of u32 values: the child's gain 100, then follow the parent's. Reading reports every value
// from 1000 on and stops at 0xdead.
struct test_list {
	std::vector<uint32_t> values;
	void load(xr_reader& r)
	{
		while (!r.at_end()) {
			values.push_back(r.read_u32());
			if (values.back() >= 1000)
				log_msg("read %u", values.back());
			xr_check(values.back() != 0xdead);
		}
	}
	void save(xr_writer& w)
	{
		for (uint32_t v : values)
			w.write_u32(v);
	}
};

int processed_with_parent = -1;

void process(test_list* parent, test_list& child)
{
	processed_with_parent = parent != nullptr;
	for (uint32_t& v : child.values)
		v += 100;
}

void merge(test_list& parent, test_list& child)
{
	parent.values.insert(parent.values.end(), child.values.begin(), child.values.end());
	child.values.clear();
}

std::string u32s(std::initializer_list<uint32_t> values)
{
	xr_memory_writer w;
	for (uint32_t v : values)
		w.write_u32(v);
	return std::string(reinterpret_cast<const char*>(w.data()), w.size());
}

// Every case runs with the child's file read after the parent's and beside it: alike in all they show.
class merge_step_test : public testing::TestWithParam<child_read> {
protected:
	void SetUp() override
	{
		use_level_folders(root.path());
		processed_with_parent = -1;
	}
	step_result run(bool required)
	{
		return run_step("list.bin", make_step_object<test_list>, required, required, nullptr, GetParam());
	}
	fs::path file(const char* level) { return root.path() / level / "list.bin"; }

	temp_folder root;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(reads, merge_step_test, testing::Values(child_read::after_parent, child_read::beside_parent),
	[](const testing::TestParamInfo<child_read>& info) {
		return info.param == child_read::after_parent ? "child_after_parent" : "child_beside_parent";
	});

TEST_P(merge_step_test, appends_processed_child_behind_parent)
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

TEST_P(merge_step_test, optional_files_missing_on_one_side)
{
	write_text_file(file("p"), u32s({1, 2}));
	EXPECT_EQ(run(false), step_result::child_missing);
	EXPECT_EQ(read_whole_file(file("d")), u32s({1, 2}));
	EXPECT_EQ(processed_with_parent, -1);

	fs::remove(file("p"));
	fs::remove(file("d"));
	write_text_file(file("c"), u32s({7}));
	EXPECT_EQ(run(false), step_result::merged);
	EXPECT_EQ(processed_with_parent, 0);
	EXPECT_EQ(read_whole_file(file("d")), u32s({107}));
}

TEST_P(merge_step_test, neither_file_writes_nothing)
{
	testing::internal::CaptureStderr();
	EXPECT_EQ(run(false), step_result::child_missing);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "list.bin\n...reading parent\n...reading child\n");
	EXPECT_FALSE(fs::exists(file("d")));
}

TEST_P(merge_step_test, required_files_missing_stop_the_program)
{
	EXPECT_DEATH(run(true), "can't load list.bin for parent location");
	write_text_file(file("p"), u32s({1}));
	EXPECT_DEATH(run(true), "can't load list.bin for child location");
	write_text_file(file("c"), u32s({1}));
	fs::remove_all(root.path() / "d");
	write_text_file(root.path() / "d", "a file where the folder should be");
	EXPECT_DEATH(run(true), "can't save list.bin!");
}

TEST_P(merge_step_test, what_reading_reports_comes_out_in_the_order_of_the_files)
{
	write_text_file(file("p"), u32s({1, 1001}));
	write_text_file(file("c"), u32s({2000, 3}));
	testing::internal::CaptureStderr();
	EXPECT_EQ(run(true), step_result::merged);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "list.bin\n...reading parent\nread 1001\n...reading child\nread 2000\n"
		"...process\n...merge\n...writing merged\n");
	EXPECT_EQ(read_whole_file(file("d")), u32s({1, 1001, 2100, 103}));
}

TEST_P(merge_step_test, a_stop_in_reading_comes_where_its_file_is_read)
{
	write_text_file(file("p"), u32s({1001, 1}));
	write_text_file(file("c"), u32s({2000, 0xdead, 3000}));
	EXPECT_DEATH(run(true), "\\.\\.\\.reading parent\nread 1001\n\\.\\.\\.reading child\nread 2000\nread 57005\n"
		"\\[bug\\] assertion failed at merge_step_test:[0-9]+\n$");
	write_text_file(file("p"), u32s({0xdead}));
	write_text_file(file("c"), u32s({1}));
	EXPECT_DEATH(run(true), "\\.\\.\\.reading parent\nread 57005\n\\[bug\\] assertion failed at merge_step_test:[0-9]+\n$");
	EXPECT_FALSE(fs::exists(file("d")));
}

TEST(xr_log_capture, keeps_the_lines_of_its_thread_and_turns_stops_into_an_exception)
{
	testing::internal::CaptureStderr();
	{
		xr_log_capture outer;
		log_msg("kept %d", 1);
		{
			xr_log_capture inner;
			log_msg("inner");
			EXPECT_THROW(xr_fatal(k_assertion_failed), xr_captured_stop);
			EXPECT_THROW(stop_program(), xr_captured_stop);
			EXPECT_EQ(inner.lines.size(), 2u);
			EXPECT_EQ(inner.lines[0], "inner");
			EXPECT_TRUE(inner.lines[1].starts_with("[bug] assertion failed at merge_step_test:"));
		}
		log_msg("kept %d", 2);
		EXPECT_EQ(outer.lines, (std::vector<std::string>{"kept 1", "kept 2"}));
	}
	log_msg("printed");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "printed\n");
}
