#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/xr_file_system.h"
#include "core/xr_file_writer.h"
#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_reading_file.h"
#include "core/xr_step_context.h"
#include "core/xr_unfinished_files.h"
#include "tests/test_support.h"

namespace {

// Two threads that take turns one stage at a time, so that what each says and reads interleaves.
class alternation {
public:
	// Waits until it is who's go (0 or 1), runs the stage, and hands the go to the other.
	void in_turn(int who, const std::function<void()>& stage)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		changed_.wait(lock, [&] { return go_ == who; });
		stage();
		go_ = 1 - who;
		changed_.notify_all();
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	int go_ = 0;
};

// A file of two chunks, "abcd" and "xy": 8 + 4 + 8 + 2 bytes.
std::vector<uint8_t> two_chunks()
{
	xr_memory_writer w;
	w.write_u32(1);
	w.write_u32(4);
	w.write_raw("abcd", 4);
	w.write_u32(2);
	w.write_u32(2);
	w.write_raw("xy", 2);
	return w.buffer();
}

[[noreturn]] void never_given_the_turn() { throw std::runtime_error("the test gives no step its turn"); }

struct step_seen {
	std::vector<std::string> lines;
	std::string position;
};

} // namespace

// Two steps side by side, each on a thread of its own, speaking and reading in alternation: each
// holds its own lines, and a stop of each would name its own file and place, whatever the other
// did meanwhile. Nothing reaches the console before a turn.
TEST(step_context, steps_side_by_side_keep_their_own_lines_and_reading_positions)
{
	const std::vector<uint8_t> file = two_chunks();
	alternation turns;
	step_seen seen[2];
	auto run = [&](int who) {
		step_context step(never_given_the_turn);
		const speaking_for speaking(step);
		const std::string name = who == 0 ? "level.one" : "level.two";
		xr_reader r(file.data(), file.size());
		const reading_file_scope reading(who == 0 ? "parent" : "child", name, r);
		std::optional<xr_reader> chunk;
		turns.in_turn(who, [&] { log_msg("%s: first", name.c_str()); });
		turns.in_turn(who, [&] {
			chunk = r.open_chunk(who == 0 ? 1 : 2);
			chunk->read_u8();
			log_progress("%s: second", name.c_str());
		});
		turns.in_turn(who, [&] {
			if (who == 1)
				note_failed_read(*chunk, "4 bytes, 1 left");
			seen[who].position = step.reading_position();
			seen[who].lines.clear();
			for (const held_line& line : step.hand_over().lines)
				seen[who].lines.push_back(line.text + (line.to_console ? "" : " (log only)"));
		});
	};
	testing::internal::CaptureStderr();
	std::thread one(run, 0), two(run, 1);
	one.join();
	two.join();
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(seen[0].lines, (std::vector<std::string>{"level.one: first", "level.one: second"}));
	EXPECT_EQ(seen[1].lines, (std::vector<std::string>{"level.two: first", "level.two: second"}));
	EXPECT_EQ(seen[0].position,
		"parent's level.one: reading stopped at byte 9 of 22; expected a value that passes the check below");
	EXPECT_EQ(seen[1].position, "child's level.two: reading stopped at byte 21 of 22; expected 4 bytes, 1 left");
}

// A step run alone speaks at once and does what it would hold now; a step beside others holds both
// until its turn, then releases them in the order said and done.
TEST(step_context, a_step_holds_until_its_turn_and_a_step_alone_does_not)
{
	std::vector<std::string> done;
	testing::internal::CaptureStderr();
	{
		step_context alone;
		const speaking_for speaking(alone);
		log_msg("alone says");
		at_turn([&] { done.push_back("alone renames"); });
		EXPECT_FALSE(before_turn());
	}
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "alone says\n");
	EXPECT_EQ(done, std::vector<std::string>{"alone renames"});

	bool turn_given = false;
	step_context beside([&] { turn_given = true; });
	testing::internal::CaptureStderr();
	{
		const speaking_for speaking(beside);
		log_msg("beside says");
		at_turn([&] { done.push_back("beside renames"); });
		EXPECT_TRUE(before_turn());
		EXPECT_EQ(done.size(), 1u);
		take_turn();
		EXPECT_TRUE(turn_given);
		EXPECT_FALSE(before_turn());
		log_msg("beside in its turn");
	}
	// Outside every step nothing is held.
	log_msg("no step");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "beside says\nbeside in its turn\nno step\n");
	EXPECT_EQ(done, (std::vector<std::string>{"alone renames", "beside renames"}));
}

// The temporaries a step writes, the copies it stages and the folders it makes before its turn are
// its own: a step dropped to run again (its writers gone) deletes what it made, and only that; the
// other step's file is put in place at its commit.
TEST(step_context, what_a_step_made_is_deleted_with_it_and_nothing_else)
{
	temp_folder folder;
	xr_file_system& files = xr_file_system::instance();
	files.clear();
	files.define_alias("$dest$", folder.str(), "");
	write_text_file(folder.path() / "texture.dds", "dds");
	step_context dropped(never_given_the_turn), kept;
	xr_memory_writer bytes;
	bytes.write_u32(7);
	std::unique_ptr<xr_file_writer> dropped_file, kept_file;
	{
		const speaking_for speaking(dropped);
		dropped_file = files.open_writer("$dest$", "level.ai");
		files.stage_resource_copy("$dest$", "texture.dds", "$dest$", "copy.dds");
		EXPECT_TRUE(files.create_folder("$dest$", "terrain"));
	}
	{
		const speaking_for speaking(kept);
		kept_file = files.open_writer("$dest$", "level.gct");
	}
	ASSERT_NE(dropped_file, nullptr);
	ASSERT_NE(kept_file, nullptr);
	EXPECT_EQ(dropped.copies().size(), 1u);
	EXPECT_TRUE(kept.copies().empty());
	EXPECT_EQ(names_in(folder.path()),
		(std::set<std::string>{"texture.dds", "copy.dds.~tmp", "level.ai.~tmp", "level.gct.~tmp", "terrain"}));

	// A dropped step's writers are gone before what it made is deleted (a file still open could not
	// be, on some systems).
	dropped_file.reset();
	unfinished_files::delete_made_by(&dropped);
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"texture.dds", "level.gct.~tmp"}));
	{
		const speaking_for speaking(kept);
		EXPECT_TRUE(xr_file_writer::save_whole(std::move(kept_file), bytes));
	}
	EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"texture.dds", "level.gct"}));
	EXPECT_FALSE(unfinished_files::holds((folder.path() / "level.gct.~tmp").string()));
}
