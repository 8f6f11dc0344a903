#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_reading_file.h"
#include "core/xr_turn.h"

// A copy of a texture or mesh written beside its destination, put in place in its step's turn.
struct staged_copy {
	std::string source;
	std::string temporary;
	std::string destination;
};
using staged_copies = std::vector<staged_copy>;

// One running step: what it says and what it would change on disk until its turn (held lines,
// renames), the copies it staged and not yet flushed, where its reading is for a fatal message.
// Whoever runs the step makes it (the schedule, the loop of one step after another, a load run
// ahead) and lets it speak for the thread the step runs on (speaking_for). The temporaries and
// folders the step makes are recorded under it (core/xr_unfinished_files.h).
// A step run beside others holds its lines and renames, and waits for its turn before anything it
// cannot hold (a copy in place, a stop): the console, the log and the level folder then show the
// steps one after another, as a run of one step at a time would. A step run alone speaks freely.
class step_context final : public xr_speaker {
public:
	// A step run alone: it has its turn from the start.
	step_context();
	// A step run beside others; wait_for_turn returns once every earlier step is done (it may
	// throw to abandon the step).
	explicit step_context(std::function<void()> wait_for_turn);
	step_context(const step_context&) = delete;
	step_context& operator=(const step_context&) = delete;

	// The step the calling thread runs; null outside one.
	static step_context* current() { return static_cast<step_context*>(current_speaker()); }

	// A step done before its turn hands what it holds to whoever releases it in turn; empty once
	// the step had its turn. The step holds nothing afterwards, and is not heard.
	held_output hand_over();
	// True while the step has not had its turn.
	bool before_turn() const { return state_ != state::speaking; }
	// Before the turn, action runs when the turn comes, after the held lines, in the order given;
	// from the turn on it runs now.
	void at_turn(std::function<void()> action);
	// Copies staged and not yet flushed (core/xr_staged_copies.h).
	staged_copies& copies() { return copies_; }

	bool hold_line(const char* text, size_t length, bool to_console) override;
	// Throws short_of_resources when the log had no room for the lines.
	void take_turn() override;
	std::string reading_position() override { return reading_.position(live_readers()); }
	reading_file_state* reading_state() override { return &reading_; }
	void note_failed_read(const xr_reader* reader, bool in_record, size_t record_offset, std::string expected) override
	{
		reading_.note(in_record ? live_readers().newest : reader, in_record, record_offset, std::move(expected));
	}

private:
	enum class state { holding, speaking, abandoned };
	state state_;
	std::function<void()> wait_;
	held_output held_;
	staged_copies copies_;
	reading_file_state reading_;
};

// For code handed no step (the file system's writers and copies): the step the thread runs, as its
// own functions above; outside a step nothing waits and actions run now.
void take_turn();
void at_turn(std::function<void()> action);
bool before_turn();
// Throws short_of_resources in a step that has not had its turn when error (the failing call's,
// read before any clean-up) is for lack of room or memory.
void give_up_if_short(xr_platform::io_error error);
