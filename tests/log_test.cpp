#include <gtest/gtest.h>

#include <csignal>
#include <utility>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_log_file.h"
#include "core/xr_turn.h"
#include "core/xr_platform.h"
#include "tests/small_disk.h"
#include "tests/test_support.h"

namespace {

void define_logs(const temp_folder& folder)
{
	xr_file_system::instance().define_alias("$logs$", folder.str(), "logs");
}

// The log and the file system are process-wide; every test starts them afresh.
class xr_log_test : public testing::Test {
protected:
	void SetUp() override
	{
		xr_file_system::instance().clear();
		xr_log::instance().close();
	}
	// The same reset afterwards keeps an open log or an alias to a removed folder from reaching
	// the next test.
	void TearDown() override { SetUp(); }
};

} // namespace

TEST_F(xr_log_test, message_reaches_console_only_before_open)
{
	temp_folder folder;
	testing::internal::CaptureStderr();
	log_msg("before %d", 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "before 1\n");
	EXPECT_FALSE(xr_log::instance().has_file());
}

TEST_F(xr_log_test, file_gets_crlf_lines_after_open)
{
	temp_folder folder;
	define_logs(folder);
	testing::internal::CaptureStderr();
	open_log_file(xr_file_system::instance());
	log_msg("...process");
	log_msg("%s", "");
	log_msg("banner\n");
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"log started (console and terrastitch.log)\n...process\n\nbanner\n\n");
	xr_log::instance().close();
	EXPECT_EQ(read_whole_file(folder.path() / "logs" / "terrastitch.log"),
		"log started (console and terrastitch.log)\r\n...process\r\n\r\nbanner\n\r\n");
}

TEST_F(xr_log_test, stays_on_console_without_logs_alias)
{
	testing::internal::CaptureStderr();
	open_log_file(xr_file_system::instance());
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "log started (console only)\n");
	EXPECT_FALSE(xr_log::instance().has_file());
}

namespace {

// What another run does to its log while it writes it: holds it, with lines of its own inside.
class held_log {
public:
	held_log(const std::filesystem::path& path, const std::string& lines) : lines_(lines)
	{
		std::filesystem::create_directories(path.parent_path());
		fd_ = xr_platform::create_write_held(path.string());
		EXPECT_GE(fd_, 0) << path;
		EXPECT_TRUE(xr_platform::write_all(fd_, lines.data(), lines.size()));
	}
	~held_log() { release(); }
	held_log(const held_log&) = delete;
	held_log& operator=(const held_log&) = delete;
	const std::string& lines() const { return lines_; }
	// The other run ends; on Windows only then can its file be read.
	void release() { xr_platform::close_file(std::exchange(fd_, -1)); }

private:
	int fd_ = -1;
	std::string lines_;
};

} // namespace

TEST_F(xr_log_test, a_log_another_run_holds_is_left_whole_and_the_next_number_written)
{
	temp_folder folder;
	define_logs(folder);
	const std::filesystem::path logs = folder.path() / "logs";
	held_log other(logs / "terrastitch.log", "log started (console and terrastitch.log)\r\nlevel\r\n");
	testing::internal::CaptureStderr();
	open_log_file(xr_file_system::instance());
	log_msg("...process");
	const std::string said = "log started (console and terrastitch.2.log)\n"
							 "terrastitch.log is being written by another run; this run's log is terrastitch.2.log\n"
							 "...process\n";
	EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
	xr_log::instance().close();
	other.release();
	EXPECT_EQ(read_whole_file(logs / "terrastitch.log"), other.lines());
	std::string crlf;
	for (char c : said)
		crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
	EXPECT_EQ(read_whole_file(logs / "terrastitch.2.log"), crlf);
	EXPECT_FALSE(std::filesystem::exists(logs / "terrastitch.3.log"));
}

TEST_F(xr_log_test, a_numbered_log_no_run_holds_is_emptied_and_taken_again)
{
	temp_folder folder;
	define_logs(folder);
	const std::filesystem::path logs = folder.path() / "logs";
	write_text_file(logs / "terrastitch.2.log", "an earlier run's lines\r\n");
	const held_log other(logs / "terrastitch.log", "another run\r\n");
	testing::internal::CaptureStderr();
	open_log_file(xr_file_system::instance());
	testing::internal::GetCapturedStderr();
	xr_log::instance().close();
	EXPECT_EQ(read_whole_file(logs / "terrastitch.2.log"),
		"log started (console and terrastitch.2.log)\r\n"
		"terrastitch.log is being written by another run; this run's log is terrastitch.2.log\r\n");
}

TEST_F(xr_log_test, with_every_numbered_log_held_the_run_says_so_on_the_console)
{
	temp_folder folder;
	define_logs(folder);
	const std::filesystem::path logs = folder.path() / "logs";
	std::vector<std::string> names = {"terrastitch.log"};
	for (int n = 2; n <= 9; ++n)
		names.push_back("terrastitch." + std::to_string(n) + ".log");
	std::vector<std::unique_ptr<held_log>> others;
	for (const std::string& name : names)
		others.push_back(std::make_unique<held_log>(logs / name, "the run of " + name + "\r\n"));
	testing::internal::CaptureStderr();
	open_log_file(xr_file_system::instance());
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"log started (console only)\n"
		"terrastitch.log to terrastitch.9.log are all being written by other runs\n");
	EXPECT_FALSE(xr_log::instance().has_file());
	for (size_t i = 0; i < names.size(); ++i) {
		others[i]->release();
		EXPECT_EQ(read_whole_file(logs / names[i]), others[i]->lines());
	}
	EXPECT_FALSE(std::filesystem::exists(logs / "terrastitch.10.log"));
}

#ifdef __linux__
// A step's lines held until its turn, which the log has no room for, are taken back whole and not
// printed: the step runs again alone. With room, they are written as any line is.
TEST_F(xr_log_test, held_lines_the_log_has_no_room_for_are_taken_back_whole)
{
	temp_folder folder;
	const small_disk disk(folder.path() / "disk");
	if (!disk.refusal().empty())
		GTEST_SKIP() << disk.refusal();
	ASSERT_TRUE(disk.resize(64));
	xr_file_system::instance().define_alias("$logs$", (folder.path() / "disk").string(), "logs");
	testing::internal::CaptureStderr();
	open_log_file(xr_file_system::instance());
	ASSERT_TRUE(xr_log::instance().has_file());
	const std::filesystem::path log = folder.path() / "disk" / "logs" / "terrastitch.log";
	const std::string opened = read_whole_file(log);
	// The rest of the disk taken by another step's temporary.
	const std::filesystem::path filler = folder.path() / "disk" / "filler.~tmp";
	{
		std::ofstream out(filler, std::ios::binary);
		const std::string block(4096, 'x');
		for (int i = 0; i < 64 && out.write(block.data(), std::streamsize(block.size())); ++i)
			out.flush();
	}
	testing::internal::GetCapturedStderr();
	// More than the page the log has begun.
	const std::vector<held_line> held(400, held_line{"...writing merged", true});
	testing::internal::CaptureStderr();
	EXPECT_FALSE(xr_log::instance().write_held(held));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(read_whole_file(log), opened);
	EXPECT_TRUE(xr_log::instance().has_file());
	std::filesystem::remove(filler);
	testing::internal::CaptureStderr();
	EXPECT_TRUE(xr_log::instance().write_held(held));
	std::string console, logged = opened;
	for (const held_line& line : held) {
		console += line.text + "\n";
		logged += line.text + "\r\n";
	}
	EXPECT_EQ(testing::internal::GetCapturedStderr(), console);
	xr_log::instance().close();
	EXPECT_EQ(read_whole_file(log), logged);
}
#endif

TEST_F(xr_log_test, long_message_is_cut_to_buffer)
{
	std::string text(3000, 'x');
	testing::internal::CaptureStderr();
	log_msg("%s", text.c_str());
	// Of 3000 characters 1022 get through, and the newline still follows the cut.
	EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(1022, 'x') + "\n");
}

TEST_F(xr_log_test, fatal_report_reaches_log_file_then_aborts)
{
	temp_folder folder(temp_folder::shared_with_death_tests);
	define_logs(folder);
	EXPECT_DEATH(
		{
			open_log_file(xr_file_system::instance());
			report_fatal("assertion failed", "xr_level_ai", 317);
		},
		"\\[bug\\] assertion failed at xr_level_ai:317");
	EXPECT_EQ(read_whole_file(folder.path() / "logs" / "terrastitch.log"),
		"log started (console and terrastitch.log)\r\n[bug] assertion failed at xr_level_ai:317\r\n");
}

namespace {
struct fatal_thrown {
	std::string where;
};
// A fatal handler must not return. Throwing meets that and takes control back to the test, with
// the arguments packed into the exception.
[[noreturn]] void throw_fatal(const char* text, std::string_view source, unsigned line)
{
	throw fatal_thrown{std::string(text) + " " + std::string(source) + ":" + std::to_string(line)};
}
} // namespace

TEST_F(xr_log_test, fatal_handler_runs_after_the_line_in_place_of_the_abort)
{
	testing::internal::CaptureStderr();
	fatal_handler previous = set_fatal_handler(throw_fatal);
	std::string where;
	try {
		report_fatal("assertion failed", "xr_reader", 12);
	} catch (const fatal_thrown& thrown) {
		where = thrown.where;
	}
	EXPECT_EQ(set_fatal_handler(previous), throw_fatal);
	EXPECT_EQ(where, "assertion failed xr_reader:12");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bug] assertion failed at xr_reader:12\n");
}

#ifndef _WIN32
// A file-size limit makes a log write fail, as a full disk would. The console is a pipe here,
// which the limit does not touch; the child checks what reached it.
static void log_past_file_size_limit()
{
	int console[2];
	if (pipe(console) != 0 || dup2(console[1], 2) < 0)
		std::exit(2);
	std::signal(SIGXFSZ, SIG_IGN);
	rlimit limit;
	limit.rlim_cur = limit.rlim_max = 60;
	setrlimit(RLIMIT_FSIZE, &limit);
	open_log_file(xr_file_system::instance());
	log_msg("still here");
	log_msg("and here, past the limit of the disk");
	log_msg("console only");
	if (xr_log::instance().has_file())
		std::exit(3);
	close(console[1]);
	close(2);
	char text[512];
	ssize_t n = read(console[0], text, sizeof(text));
	std::exit(std::string(text, n > 0 ? size_t(n) : 0) ==
			"log started (console and terrastitch.log)\nstill here\nand here, past the limit of the disk\n"
			"can't write the log file; logging to the console only\nconsole only\n"
		? 0
		: 4);
}
#endif

TEST_F(xr_log_test, failed_file_write_drops_file_and_keeps_console)
{
#ifdef _WIN32
	GTEST_SKIP() << "Windows has no file-size limit to make a write fail";
#else
	temp_folder folder;
	define_logs(folder);
	// The limit, the ignored signal and the redirected error stream stay in the child process and
	// do not affect later tests.
	EXPECT_EXIT(log_past_file_size_limit(), testing::ExitedWithCode(0), "");
#endif
}
