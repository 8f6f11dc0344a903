#include "terrastitch/step_schedule.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "core/xr_step_context.h"
#include "core/xr_turn.h"
#include "core/xr_unfinished_files.h"

unsigned merge_threads(const char* setting, unsigned cores, std::string& warning)
{
	const unsigned fallback = std::clamp(cores, 1u, k_default_merge_threads);
	if (!setting || !*setting)
		return fallback;
	char* end = nullptr;
	const unsigned long n = std::strtoul(setting, &end, 10);
	if (*end == '\0' && setting[0] >= '0' && setting[0] <= '9' && n >= 1 && n <= k_max_merge_threads)
		return unsigned(n);
	warning = "TERRASTITCH_THREADS=" + std::string(setting) + " is not a number of threads from 1 to " +
		std::to_string(k_max_merge_threads) + "; " + std::to_string(fallback) + " are used";
	return fallback;
}

namespace {

uint64_t file_bytes(const xr_file_system& fs, const char* alias, const char* file_name)
{
	const path_alias* found = fs.find_alias(alias);
	if (!found)
		return 0;
	// Only a weight: a file that cannot be read is its step's to report, in its turn.
	std::string error;
	auto r = fs.try_open_reader(xr_file_system::resolve_path(found->path, file_name), error);
	return r ? r->size() : 0;
}

} // namespace

step_weights weigh_steps(const xr_file_system& fs, std::span<const merge_step_entry> steps)
{
	step_weights weights;
	for (const merge_step_entry& step : steps) {
		const uint64_t bytes =
			file_bytes(fs, "$parent_level$", step.file_name) + file_bytes(fs, "$child_level$", step.file_name);
		weights.of_step.push_back(bytes);
		weights.budget = std::max(weights.budget, bytes);
	}
	return weights;
}

namespace {

// Thrown into a step that waits for a turn that will not come: the run stopped before it, or an
// earlier step is to run again alone.
struct step_abandoned {};

constexpr size_t k_none = size_t(-1);

} // namespace

// Each step started runs on a thread of its own; at most `threads` of them compute at once, and
// the step whose turn it is besides. A step that waits for its turn in the middle computes
// nothing, so it gives its place to another meanwhile; a step done before its turn hands what it
// holds to the schedule, and its thread ends. Whichever thread ends the step whose turn it is
// releases the steps done behind it, in order.
// A step the system refuses memory or room on disk (or whose held lines the log has no room for)
// before it is released is given up: what the others held may be why. No step starts any more;
// the steps before it go on and are released in order, those after it are dropped (their
// temporaries and folders deleted once they end), and from it on the driver's thread runs each step
// alone, as a run of one step after another does, and reports what that run would.
class side_by_side_steps::schedule {
public:
	schedule(merge_run& run, std::span<const merge_step_entry> steps, const step_weights& weights, unsigned threads)
		: run_(run), steps_(steps), weights_(weights), computing_limit_(threads), slots_(steps.size())
	{
		// No allocation is left to fail in the middle of starting a step.
		threads_.reserve(steps.size());
		std::lock_guard<std::mutex> lock(mutex_);
		start_what_can_run();
	}

	void stop()
	{
		{
			std::lock_guard<std::mutex> lock(mutex_);
			abandoned_ = true;
			changed_.notify_all();
		}
		// No step starts once abandoned, so the list is complete.
		for (xr_platform::worker_thread& thread : threads_)
			thread.join();
	}

	step_report result_of(size_t i)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		for (;;) {
			changed_.wait(lock, [&] { return slots_[i].state == slot_state::done || runs_here(i) || i >= alone_from_; });
			if (slots_[i].state == slot_state::done)
				break;
			if (i >= alone_from_)
				return run_alone(i, lock);
			// No thread could be made for the step whose turn it is: it runs here.
			mark_started(i);
			lock.unlock();
			run_step_at(i);
			lock.lock();
		}
		if (slots_[i].failure)
			std::rethrow_exception(slots_[i].failure);
		return std::move(slots_[i].report);
	}

private:
	enum class slot_state { waiting, running, finished, done };
	struct slot {
		slot_state state = slot_state::waiting;
		bool holds_weight = false;
		bool computing = false;
		step_report report;
		std::exception_ptr failure;
		// What a step done before its turn holds, released in its turn.
		held_output held;
		// The step's context, under which its temporaries and folders are recorded; it lives until
		// the step is done or dropped.
		std::unique_ptr<step_context> context;
	};

	bool reads_renumbering(size_t i) const { return steps_[i].inputs & k_renumbering_inputs; }

	// No thread could be made, or no step starts any more: the driver runs the step whose turn it is
	// beside those still running.
	bool runs_here(size_t i) const
	{
		return (no_threads_ || alone_from_ != k_none) && slots_[i].state == slot_state::waiting && turn_ == i &&
			i < alone_from_;
	}

	size_t running_steps() const
	{
		return size_t(std::count_if(slots_.begin(), slots_.end(), [](const slot& s) { return s.state == slot_state::running; }));
	}

	// Under the lock: step i runs again alone, and nothing after it starts beside others.
	void give_up_from(size_t i)
	{
		alone_from_ = std::min(alone_from_, i);
		changed_.notify_all();
	}

	// From the first step given up on, each step runs here alone, once the steps before it are
	// released and those after it, dropped, have ended; what they made is deleted first.
	step_report run_alone(size_t i, std::unique_lock<std::mutex>& lock)
	{
		changed_.wait(lock, [&] { return turn_ == i && !releasing_ && running_steps() == 0; });
		std::vector<std::unique_ptr<step_context>> dropped;
		for (size_t j = i; j < slots_.size(); ++j) {
			slot& s = slots_[j];
			if (s.state != slot_state::finished)
				continue;
			dropped.push_back(std::move(s.context));
			s = slot{};
		}
		// Their threads have ended; their stacks go too.
		std::vector<xr_platform::worker_thread> ended = std::move(threads_);
		threads_.clear();
		lock.unlock();
		for (xr_platform::worker_thread& thread : ended)
			thread.join();
		for (const std::unique_ptr<step_context>& context : dropped)
			unfinished_files::delete_made_by(context.get());
		dropped.clear();
		// What the steps side by side took stays free for the steps alone, mappings among it.
		if (!ended.empty())
			xr_platform::give_back_free_memory();
		step_context alone;
		step_report report = run_merge_step(steps_[i], run_, alone);
		lock.lock();
		slots_[i].state = slot_state::done;
		turn_ = i + 1;
		return report;
	}

	// Under the lock. A step starts when its inputs are ready and the weights allow: those of the
	// steps holding memory, its own and the heaviest of the steps before it still waiting, so that
	// room stays for the earlier, heavier steps (the geometry waits for the level step's
	// renumbering). The step whose turn it is starts whatever the others hold, so no step waiting for
	// its turn keeps it from starting.
	bool can_start(size_t i, uint64_t heaviest_waiting_before) const
	{
		if (slots_[i].state != slot_state::waiting)
			return false;
		const bool next_in_turn = turn_ == i;
		// Ready once the renumbering is handed on, or, as in a run of one step after another, once
		// every step before it is done.
		const bool ready = !reads_renumbering(i) || renumbering_ready_ || next_in_turn;
		const uint64_t room_needed = held_weight_ + weights_.of_step[i] + heaviest_waiting_before;
		return ready && (next_in_turn || room_needed <= weights_.budget);
	}

	// Under the lock.
	void mark_started(size_t i)
	{
		slots_[i].state = slot_state::running;
		slots_[i].holds_weight = true;
		slots_[i].computing = true;
		held_weight_ += weights_.of_step[i];
		++computing_;
	}

	// Under the lock; the steps are taken in table order.
	void start_what_can_run()
	{
		uint64_t heaviest_waiting_before = 0;
		for (size_t i = 0; i < slots_.size() && !abandoned_ && !no_threads_ && alone_from_ == k_none; ++i) {
			if (computing_ >= computing_limit_ && turn_ != i)
				break;
			if (!can_start(i, heaviest_waiting_before)) {
				if (slots_[i].state == slot_state::waiting)
					heaviest_waiting_before = std::max(heaviest_waiting_before, weights_.of_step[i]);
				continue;
			}
			mark_started(i);
			try {
				threads_.emplace_back([this, i] { run_step_at(i); });
			} catch (const std::exception&) {
				// No more threads (an address-space limit, std::system_error or std::bad_alloc): the
				// driver's thread runs the steps in turn.
				slots_[i].state = slot_state::waiting;
				slots_[i].holds_weight = slots_[i].computing = false;
				held_weight_ -= weights_.of_step[i];
				--computing_;
				no_threads_ = true;
				changed_.notify_all();
			}
		}
	}

	// Under the lock.
	void stop_computing(size_t i)
	{
		if (!std::exchange(slots_[i].computing, false))
			return;
		--computing_;
		start_what_can_run();
	}

	void run_step_at(size_t i)
	{
		step_report report;
		std::exception_ptr failure;
		held_output held;
		bool heard = true;
		bool given_up = false;
		step_context* context = nullptr;
		try {
			{
				auto made = std::make_unique<step_context>([this, i] { wait_for_turn(i); });
				std::lock_guard<std::mutex> lock(mutex_);
				context = (slots_[i].context = std::move(made)).get();
			}
			step_hooks hooks;
			hooks.hand_on = [this](level_renumbering&& renumbering) { hand_on(std::move(renumbering)); };
			hooks.memory_released = [this, i] { release_weight(i); };
			hooks.child_beside_parent = true;
			report = run_merge_step(steps_[i], run_, *context, std::move(hooks));
			// The folders the step made are its own once it is released in turn.
			context->at_turn([context] { unfinished_files::keep_folders_of(context); });
		} catch (const step_abandoned&) {
			heard = false;
		} catch (const short_of_resources&) {
			heard = false;
			given_up = true;
		} catch (const std::bad_alloc&) {
			heard = false;
			given_up = true;
		} catch (...) {
			// The lines before the failure are the step's, heard before the driver reports it.
			failure = std::current_exception();
		}
		if (context)
			held = context->hand_over();
		// What a step not heard staged is deleted with its other temporaries.
		if (!heard && context)
			context->copies().clear();
		std::unique_lock<std::mutex> lock(mutex_);
		slots_[i].state = slot_state::finished;
		slots_[i].report = std::move(report);
		slots_[i].failure = failure;
		slots_[i].held = std::move(held);
		if (std::exchange(slots_[i].holds_weight, false))
			held_weight_ -= weights_.of_step[i];
		if (given_up)
			give_up_from(i);
		stop_computing(i);
		release_in_turn(lock);
	}

	// Releases the finished steps from the one whose turn it is on, one after another; their
	// output is written outside the lock. A failed step keeps the turn: nothing after it may be
	// heard or written.
	void release_in_turn(std::unique_lock<std::mutex>& lock)
	{
		if (releasing_)
			return;
		releasing_ = true;
		while (!abandoned_ && turn_ < std::min(alone_from_, slots_.size()) && slots_[turn_].state == slot_state::finished) {
			const size_t i = turn_;
			held_output held = std::move(slots_[i].held);
			lock.unlock();
			const bool released = held.release();
			lock.lock();
			if (!released) {
				// The log had no room for the step's lines, which another step's work may have taken.
				give_up_from(i);
				break;
			}
			slots_[i].state = slot_state::done;
			if (slots_[i].failure)
				break;
			turn_ = i + 1;
			start_what_can_run();
			changed_.notify_all();
		}
		releasing_ = false;
		changed_.notify_all();
	}

	void wait_for_turn(size_t i)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		stop_computing(i);
		changed_.wait(lock, [&] { return abandoned_ || i >= alone_from_ || (turn_ == i && !releasing_); });
		if (abandoned_ || i >= alone_from_)
			throw step_abandoned{};
		// Computing again: the step whose turn it is goes on without waiting for a place.
		slots_[i].computing = true;
		++computing_;
		// From its turn on the step runs as it would alone: the folders it made are its own.
		unfinished_files::keep_folders_of(slots_[i].context.get());
	}

	// The step's objects and output are gone; what is left of it, its file's flush, waits on the
	// disk, so its place goes to another step meanwhile.
	void release_weight(size_t i)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		const bool held_weight = std::exchange(slots_[i].holds_weight, false);
		if (held_weight)
			held_weight_ -= weights_.of_step[i];
		const bool computing = std::exchange(slots_[i].computing, false);
		if (computing)
			--computing_;
		if (held_weight || computing)
			start_what_can_run();
	}

	void hand_on(level_renumbering&& renumbering)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		run_.renumbering = std::move(renumbering);
		renumbering_ready_ = true;
		start_what_can_run();
	}

	merge_run& run_;
	std::span<const merge_step_entry> steps_;
	const step_weights weights_;
	const unsigned computing_limit_;
	std::mutex mutex_;
	std::condition_variable changed_;
	std::vector<slot> slots_;
	std::vector<xr_platform::worker_thread> threads_;
	size_t turn_ = 0;
	unsigned computing_ = 0;
	uint64_t held_weight_ = 0;
	bool renumbering_ready_ = false;
	bool releasing_ = false;
	bool no_threads_ = false;
	bool abandoned_ = false;
	// The first step given up, from which on the steps run alone; k_none while none is.
	size_t alone_from_ = k_none;
};

side_by_side_steps::side_by_side_steps(merge_run& run, unsigned threads, const step_weights& weights)
	: schedule_(std::make_unique<schedule>(run, merge_steps(), weights, threads))
{
}

side_by_side_steps::~side_by_side_steps() { schedule_->stop(); }

step_report side_by_side_steps::result_of(size_t index) { return schedule_->result_of(index); }
