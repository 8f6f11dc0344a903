/*
 * Carries the plan command from its words to its exit status. The words become options, the game
 * folders are opened for the folder checks, and a plan without refusals goes on to the dry run.
 * That run's text or JSON is printed, and its warnings alone choose between a passed and a failed
 * exit.
 */
#include "inspect/plan_command.h"

#include <cstdio>
#include <optional>
#include <string>

#include "inspect/command_words.h"
#include "inspect/level_location.h"
#include "inspect/plan_report.h"

namespace {

struct plan_options {
	std::string plan;
	bool json = false;
	std::optional<std::string> view;
};

plan_options parse(int argc, const char* const* argv)
{
	plan_options o;
	level_words files("plan", 1, "the plan file");
	command_words words(argc, argv, 2);
	while (words.next()) {
		if (words.word() == "--json")
			o.json = true;
		else if (auto view = words.value("--view"))
			o.view = std::move(*view);
		else
			files.take(words.word());
	}
	o.plan = files.given()[0];
	return o;
}

} // namespace

int run_plan(int argc, const char* const* argv)
{
	const plan_options o = parse(argc, argv);
	open_game_folders();
	read_plan plan;
	const std::vector<std::string> refusals = read_plan_file(o.plan, plan);
	// The refusals are joined into one message, so a plan with several mistakes shows them
	// together.
	if (!refusals.empty()) {
		std::string text = "the plan is refused:";
		for (const std::string& refusal : refusals)
			text += "\n  " + refusal;
		throw inspect_stop{text};
	}
	plan_dry_run run = dry_run(plan, o.view);
	const std::string out = o.json ? dry_run_json(run, o.plan) : dry_run_text(run);
	std::fwrite(out.data(), 1, out.size(), stdout);
	return dry_run_warnings(run) ? k_exit_failed : k_exit_passed;
}
