#include "core/xr_turn.h"

#include <utility>

#include "core/xr_log.h"

namespace {
thread_local held_turn_scope* g_holding = nullptr;
}

bool held_output::release_lines()
{
	if (!xr_log::instance().write_held(lines))
		return false;
	lines.clear();
	return true;
}

void held_output::run_actions()
{
	for (const std::function<void()>& action : std::exchange(at_turn, {}))
		action();
}

bool held_output::release()
{
	if (!release_lines())
		return false;
	run_actions();
	return true;
}

void give_up_if_short(xr_platform::io_error error)
{
	if (before_turn() && (error == xr_platform::io_error::no_room || error == xr_platform::io_error::no_memory))
		throw short_of_resources{};
}

held_turn_scope::held_turn_scope(std::function<void()> wait_for_turn)
	: wait_(std::move(wait_for_turn)), outer_(g_holding)
{
	g_holding = this;
}

held_turn_scope::~held_turn_scope() { g_holding = outer_; }

held_output held_turn_scope::hand_over()
{
	if (state_ != state::holding)
		return {};
	state_ = state::abandoned;
	return std::exchange(held_, {});
}

void take_turn()
{
	held_turn_scope* scope = g_holding;
	if (!scope || scope->state_ == held_turn_scope::state::speaking)
		return;
	// Should waiting throw, the step is given up: it stays silent while it unwinds, and any later
	// wait throws again.
	scope->state_ = held_turn_scope::state::abandoned;
	scope->wait_();
	// Heard from now on; a log without room for what was held leaves the step unheard.
	scope->state_ = held_turn_scope::state::speaking;
	if (!scope->held_.release_lines()) {
		scope->state_ = held_turn_scope::state::abandoned;
		throw short_of_resources{};
	}
	scope->held_.run_actions();
}

void at_turn(std::function<void()> action)
{
	if (before_turn())
		g_holding->held_.at_turn.push_back(std::move(action));
	else
		action();
}

bool before_turn() { return g_holding && g_holding->state_ != held_turn_scope::state::speaking; }

bool hold_line(const char* text, size_t length, bool to_console)
{
	held_turn_scope* scope = g_holding;
	if (!scope || scope->state_ == held_turn_scope::state::speaking)
		return false;
	if (scope->state_ == held_turn_scope::state::holding)
		scope->held_.lines.push_back({std::string(text, length), to_console});
	return true;
}
