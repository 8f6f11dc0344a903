#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A step run beside others holds its lines, and waits for its turn before it changes anything on
// disk or stops the run: the console, the log and the level folder then show the steps one after
// another, as a run of one step at a time would. A thread outside such a scope speaks freely.
class held_turn_scope {
public:
	// wait_for_turn returns once every earlier step is done (it may throw to abandon the step).
	explicit held_turn_scope(std::function<void()> wait_for_turn);
	// Leaves any lines still held unwritten: a step given up is not heard.
	~held_turn_scope();
	held_turn_scope(const held_turn_scope&) = delete;
	held_turn_scope& operator=(const held_turn_scope&) = delete;

	bool has_turn() const { return state_ == state::speaking; }

private:
	enum class state { holding, speaking, abandoned };
	state state_ = state::holding;
	std::function<void()> wait_;
	std::vector<std::string> held_;
	held_turn_scope* outer_;
	friend void take_turn();
	friend bool hold_line(const char* text, size_t length);
	friend bool before_turn();
};

// On a holding thread: waits for its turn, then writes the held lines; from then on the thread
// speaks freely. Nothing elsewhere.
void take_turn();
// True on a thread whose step has not had its turn yet.
bool before_turn();
// For the log: keeps the line when this thread is holding; false when it is to be written now.
bool hold_line(const char* text, size_t length);
