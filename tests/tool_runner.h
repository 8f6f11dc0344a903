#pragma once

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

// Runs a built program of the project in a folder and collects what it printed.
struct tool_run {
	int exit_status = -1; // -1 when it did not exit normally
	bool aborted = false;
	std::string out;
	std::string err;
};

inline std::string shell_quote(const std::string& word)
{
	std::string quoted = "'";
	for (char c : word)
		quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return quoted + "'";
}

inline tool_run run_tool(const std::string& program, const std::filesystem::path& folder,
	const std::vector<std::string>& args)
{
	auto out = folder / ".run_stdout";
	auto err = folder / ".run_stderr";
	std::string command = std::string("cd ") + shell_quote(folder.string()) + " && " + shell_quote(program);
	for (const std::string& a : args) {
		command += ' ';
		command += shell_quote(a);
	}
	command += std::string(" >") + shell_quote(out.string()) + " 2>" + shell_quote(err.string());
	int status = std::system(command.c_str());
	tool_run run;
	if (WIFSIGNALED(status)) {
		run.aborted = WTERMSIG(status) == SIGABRT;
	} else if (WIFEXITED(status)) {
		// A shell that waited for the program reports its death by a signal as 128 + the signal.
		run.aborted = WEXITSTATUS(status) == 128 + SIGABRT;
		if (!run.aborted)
			run.exit_status = WEXITSTATUS(status);
	}
	run.out = read_whole_file(out);
	run.err = read_whole_file(err);
	std::filesystem::remove(out);
	std::filesystem::remove(err);
	return run;
}

inline tool_run run_terrastitch(const std::filesystem::path& folder, const std::vector<std::string>& args)
{
	return run_tool(TERRASTITCH_BINARY, folder, args);
}

// A game folder made by the sample generator, with the named levels.
inline void make_sample_game(const std::filesystem::path& folder, const std::vector<std::string>& levels)
{
	uint32_t seed = 1;
	for (const std::string& level : levels) {
		tool_run run = run_tool(TERRASTITCH_GENERATOR, folder, {folder.string(), level, std::to_string(seed++), "2"});
		ASSERT_EQ(run.exit_status, 0) << run.err;
	}
}
