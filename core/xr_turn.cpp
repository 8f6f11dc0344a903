#include "core/xr_turn.h"

#include <utility>

#include "core/xr_log.h"

namespace {
thread_local held_turn_scope* g_holding = nullptr;
}

void held_output::release()
{
	for (const held_line& line : std::exchange(lines, {}))
		xr_log::instance().write_line(line.text.data(), line.text.size(), line.to_console);
	for (const std::function<void()>& action : std::exchange(at_turn, {}))
		action();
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
	scope->state_ = held_turn_scope::state::speaking;
	scope->held_.release();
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
