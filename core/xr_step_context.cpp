#include "core/xr_step_context.h"

#include <utility>

step_context::step_context() : state_(state::speaking) {}

step_context::step_context(std::function<void()> wait_for_turn) : state_(state::holding), wait_(std::move(wait_for_turn))
{
}

held_output step_context::hand_over()
{
	if (state_ != state::holding)
		return {};
	state_ = state::abandoned;
	return std::exchange(held_, {});
}

void step_context::take_turn()
{
	if (state_ == state::speaking)
		return;
	// Should waiting throw, the step is given up: it stays silent while it unwinds, and any later
	// wait throws again.
	state_ = state::abandoned;
	wait_();
	// Heard from now on; a log without room for what was held leaves the step unheard.
	state_ = state::speaking;
	if (!held_.release_lines()) {
		state_ = state::abandoned;
		throw short_of_resources{};
	}
	held_.run_actions();
}

void step_context::at_turn(std::function<void()> action)
{
	if (before_turn())
		held_.at_turn.push_back(std::move(action));
	else
		action();
}

bool step_context::hold_line(const char* text, size_t length, bool to_console)
{
	if (state_ == state::speaking)
		return false;
	if (state_ == state::holding)
		held_.lines.push_back({std::string(text, length), to_console});
	return true;
}

void take_turn()
{
	if (step_context* step = step_context::current())
		step->take_turn();
}

void at_turn(std::function<void()> action)
{
	if (step_context* step = step_context::current())
		step->at_turn(std::move(action));
	else
		action();
}

bool before_turn()
{
	const step_context* step = step_context::current();
	return step && step->before_turn();
}

void give_up_if_short(xr_platform::io_error error)
{
	if (before_turn() && (error == xr_platform::io_error::no_room || error == xr_platform::io_error::no_memory))
		throw short_of_resources{};
}
