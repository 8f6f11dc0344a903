#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/xr_platform.h"

// What a step run beside others holds until its turn: its lines, and what it does on disk at its
// turn (files put in place), in the order it said and did them.
struct held_line {
	std::string text;
	bool to_console = true;
};
struct held_output {
	std::vector<held_line> lines;
	std::vector<std::function<void()>> at_turn;

	// Writes the lines, then runs the actions; on whatever thread has the step's turn. False, with
	// nothing written or run, when the log file had no room for the lines (short_of_resources).
	bool release();
	// The lines alone, as release writes them.
	bool release_lines();
	// Runs the actions held, in order.
	void run_actions();
};

// Thrown in a step running beside others that the system refused memory, address space or room on
// disk before the step's turn: the others may have taken them, so the step is not heard, and runs
// again alone once the steps before it are done (terrastitch/step_schedule.h).
struct short_of_resources {};
// Throws short_of_resources on a thread whose step has not had its turn when error (the failing
// call's, read before any clean-up) is for lack of room or memory.
void give_up_if_short(xr_platform::io_error error);

// A step run beside others holds its lines and what it would change on disk, and waits for its
// turn before anything it cannot hold (a copy in place, a stop): the console, the log and the
// level folder then show the steps one after another, as a run of one step at a time would. A
// thread outside such a scope speaks freely.
class held_turn_scope {
public:
	// wait_for_turn returns once every earlier step is done (it may throw to abandon the step).
	explicit held_turn_scope(std::function<void()> wait_for_turn);
	// Leaves what is still held unreleased: a step given up is not heard.
	~held_turn_scope();
	held_turn_scope(const held_turn_scope&) = delete;
	held_turn_scope& operator=(const held_turn_scope&) = delete;

	// A step done before its turn hands what it holds to whoever releases it in turn; empty once
	// the step had its turn. The scope holds nothing afterwards.
	held_output hand_over();

private:
	enum class state { holding, speaking, abandoned };
	state state_ = state::holding;
	std::function<void()> wait_;
	held_output held_;
	held_turn_scope* outer_;
	friend void take_turn();
	friend bool hold_line(const char* text, size_t length, bool to_console);
	friend bool before_turn();
	friend void at_turn(std::function<void()> action);
};

// On a holding thread: waits for its turn, then releases what it held; from then on the thread
// speaks freely. Nothing elsewhere. Throws short_of_resources when the log had no room for the lines.
void take_turn();
// On a thread before its turn: action runs when the turn comes, after the held lines, in the order
// given. Elsewhere it runs now.
void at_turn(std::function<void()> action);
// True on a thread whose step has not had its turn yet.
bool before_turn();
// For the log: keeps the line when this thread is holding; false when it is to be written now.
bool hold_line(const char* text, size_t length, bool to_console);
