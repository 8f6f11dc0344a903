// A written file appears under its name only once it is whole.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "core/xr_file_system.h"
#include "core/xr_file_writer.h"
#include "core/xr_log.h"
#include "core/xr_writer.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// A chunk whose size is patched in by seeking back, as every level file has.
void write_chunked(xr_writer& w)
{
	// Chunk 1 opens before chunk 7 closes, so two sizes are pending at once and each close_chunk
	// must patch its own, the inner one first.
	w.open_chunk(7);
	w.write_u32(0x01020304);
	w.open_chunk(1);
	w.write_cstr("nested");
	w.close_chunk();
	w.close_chunk();
	w.write_chunk(9, "tail", 4);
}

// Thrown in place of the fatal stop; a type of its own lets EXPECT_THROW tell it from any other
// exception.
struct fatal_thrown {};
[[noreturn]] void throw_fatal(const char*, std::string_view, unsigned)
{
	throw fatal_thrown{};
}

// Each test gets a fresh folder holding just the file "level", so a set of names other than that
// one shows what the writer added or left behind.
class file_writer_test : public testing::Test {
protected:
	void SetUp() override
	{
		// The file system is one object for the whole process, so it is cleared before and after
		// each test; otherwise an alias could still name the folder of an earlier test.
		xr_file_system::instance().clear();
		xr_file_system::instance().define_alias("$dest$", folder.str(), "");
		write_text_file(folder.path() / "level", "old level");
	}
	void TearDown() override { xr_file_system::instance().clear(); }
	std::unique_ptr<xr_file_writer> open(const char* name) const
	{
		return xr_file_system::instance().open_writer("$dest$", name);
	}

	temp_folder folder;
};

} // namespace

TEST_F(file_writer_test, file_appears_on_commit_with_patched_chunks)
{
	// The same calls into a memory writer give the expected bytes, so the test needs no copy of
	// the chunk layout.
	xr_memory_writer expected;
	write_chunked(expected);

	auto w = open("level");
	ASSERT_NE(w, nullptr);
	write_chunked(*w);
	EXPECT_EQ(read_whole_file(folder.path() / "level"), "old level") << "nothing replaced before commit";
	// Two names: the untouched "level" and the temporary that takes the new bytes.
	EXPECT_EQ(names_in(folder.path()).size(), 2u) << "the temporary sits beside the old file";
	ASSERT_TRUE(w->commit());
	EXPECT_EQ(read_whole_file(folder.path() / "level"),
		std::string(reinterpret_cast<const char*>(expected.data()), expected.size()));
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level"}));
	// Destroying a writer that has committed must not remove the file it has just put in place.
	w.reset();
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level"}));
}

TEST_F(file_writer_test, writer_dropped_without_commit_leaves_nothing)
{
	// "level" already exists and "level.geom" does not, so dropping the writer is tried both over
	// an old file and with no file of that name.
	for (const char* name : {"level", "level.geom"}) {
		SCOPED_TRACE(name);
		auto w = open(name);
		ASSERT_NE(w, nullptr);
		w->write_u32(1);
		w.reset();
		EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level"}));
		EXPECT_EQ(read_whole_file(folder.path() / "level"), "old level");
	}
}

TEST_F(file_writer_test, fatal_report_unwinding_through_a_writer_leaves_nothing)
{
	// The handler is process-wide, so the previous one is kept and put back below; a failed
	// EXPECT_THROW does not leave the test, so that line is still reached.
	fatal_handler previous = set_fatal_handler(throw_fatal);
	testing::internal::CaptureStderr();
	// The writer is local to the block, so the exception destroys it while unwinding, with no
	// commit made.
	EXPECT_THROW(
		{
			auto w = open("level");
			w->write_u32(1);
			xr_fatal(k_assertion_failed);
		},
		fatal_thrown);
	testing::internal::GetCapturedStderr();
	set_fatal_handler(previous);
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level"}));
	EXPECT_EQ(read_whole_file(folder.path() / "level"), "old level");
}

TEST_F(file_writer_test, failed_write_removes_its_temporary_before_the_fatal_stop)
{
#ifdef _WIN32
	GTEST_SKIP() << "Windows has no file-size limit to make a write fail";
#else
	// A file-size limit fails the write as a full disk would: no bug, the system's refusal, and the
	// process ends with the status of one.
	EXPECT_EXIT(
		{
			std::signal(SIGXFSZ, SIG_IGN);
			rlimit limit;
			// Room for the death test's own record of the messages, not for the block.
			limit.rlim_cur = limit.rlim_max = 4096;
			setrlimit(RLIMIT_FSIZE, &limit);
			auto w = open("level.geom");
			std::string block(100000, 'x');
			w->write_raw(block.data(), block.size());
		},
		testing::ExitedWithCode(k_exit_system_refused), "can't write \".*/level.geom\": File too large\n.*can't save level.geom!");
	// The statement above ran in a child process that exited inside the failed write, before the
	// writer could be destroyed. The folder on disk is common to both processes, so the parent
	// sees here whatever the child left.
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level"}));
#endif
}

TEST_F(file_writer_test, commit_that_cannot_replace_the_destination_removes_the_temporary)
{
	// A file inside makes "level.ai" a folder that is not empty, which no file can be renamed
	// over. The write itself succeeds and only the commit fails, reported by its return value.
	write_text_file(folder.path() / "level.ai" / "inside", "kept");
	auto w = open("level.ai");
	ASSERT_NE(w, nullptr);
	w->write_u32(1);
	EXPECT_FALSE(w->commit());
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level", "level.ai"}));
	EXPECT_EQ(read_whole_file(folder.path() / "level.ai" / "inside"), "kept");

	// The same refusal through save_whole, which is handed the writer and the finished bytes in
	// one call and must also return false and leave no temporary.
	xr_memory_writer m;
	m.write_u32(2);
	EXPECT_FALSE(xr_file_writer::save_whole(xr_file_system::instance().open_writer("$dest$", "level.ai"), m));
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level", "level.ai"}));
}

TEST_F(file_writer_test, in_place_writer_shows_every_write_at_once)
{
	auto w = xr_file_system::instance().open_writer("$dest$", "terrastitch.log", write_mode::in_place);
	ASSERT_NE(w, nullptr);
	w->write_raw("line\r\n", 6);
	// Read while the writer is still open: the bytes must already be in the file under its final
	// name, with no temporary beside it.
	EXPECT_EQ(read_whole_file(folder.path() / "terrastitch.log"), "line\r\n");
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level", "terrastitch.log"}));
	// No commit is made, yet the file stays, unlike that of a writer in the default mode.
	w.reset();
	EXPECT_EQ(read_whole_file(folder.path() / "terrastitch.log"), "line\r\n");
}

TEST_F(file_writer_test, copy_replaces_a_link_in_the_destination_not_what_it_points_to)
{
	if (!can_create_symlinks(folder.path()))
		GTEST_SKIP() << "symbolic links cannot be created here";
	temp_folder input;
	write_text_file(input.path() / "lmap#1_1.dds", "input texture");
	write_text_file(input.path() / "other.dds", "other input");
	// The destination name is a link to another input. A copy that opened it for writing would
	// follow the link and overwrite other.dds.
	fs::create_symlink(input.path() / "other.dds", folder.path() / "lmap#1_1.dds");
	xr_file_system::instance().define_alias("$src$", input.str(), "");

	xr_file_system::instance().copy_resource("$src$", "lmap#1_1.dds", "$dest$");
	EXPECT_FALSE(fs::is_symlink(folder.path() / "lmap#1_1.dds"));
	EXPECT_EQ(read_whole_file(folder.path() / "lmap#1_1.dds"), "input texture");
	EXPECT_EQ(read_whole_file(input.path() / "other.dds"), "other input");
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level", "lmap#1_1.dds"}));

	EXPECT_EXIT(xr_file_system::instance().copy_resource("$src$", "missing.dds", "$dest$"),
		testing::ExitedWithCode(k_exit_system_refused), "can't copy");
	// Source and destination are the same file here, so the copy must be refused before anything
	// is written; the last check shows the bytes are still there.
	EXPECT_EXIT(xr_file_system::instance().copy_resource("$src$", "lmap#1_1.dds", "$src$"),
		testing::ExitedWithCode(k_exit_system_refused), "the destination is the source itself");
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"level", "lmap#1_1.dds"}));
	EXPECT_EQ(names_in(input.path()), (std::set<std::string>{"lmap#1_1.dds", "other.dds"}));
	EXPECT_EQ(read_whole_file(input.path() / "lmap#1_1.dds"), "input texture");
}
