#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

// Runs a built program of the project in a folder and collects what it printed.
struct tool_run {
	int exit_status = -1; // -1 when it did not exit normally
	bool aborted = false;
	bool timed_out = false; // killed by the harness after the run's time limit
	std::string out;
	std::string err;
};

// How a run is started beyond its arguments.
struct run_setup {
	// Seconds after which the harness kills the program and marks the run timed out; 0: no limit.
	int timeout_seconds = 0;
	// Shell commands run before the program on POSIX systems (limits, another user); ignored on
	// Windows.
	std::string posix_prefix;
	// The start of the names of the files in the folder that catch the console (or a path of their
	// own): runs in one folder at once take one each.
	std::string capture_name = ".run";
};

#ifdef _WIN32
// One word of a command line as the C runtime splits it again: quotes around words with blanks
// or quotes, backslashes doubled where they stand before a quote.
inline std::wstring command_line_word(const std::wstring& word)
{
	if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos)
		return word;
	std::wstring quoted = L"\"";
	size_t backslashes = 0;
	for (wchar_t c : word) {
		if (c == L'\\') {
			++backslashes;
			continue;
		}
		quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
		backslashes = 0;
		quoted += c;
	}
	quoted.append(backslashes * 2, L'\\');
	return quoted + L"\"";
}

// The program runs with its standard output and error in files; its exit code is its status.
inline int run_process(const std::string& program, const std::filesystem::path& folder,
	const std::vector<std::string>& args, const std::filesystem::path& out, const std::filesystem::path& err,
	int timeout_seconds, bool& timed_out)
{
	std::wstring command = command_line_word(std::filesystem::path(program).wstring());
	for (const std::string& a : args)
		command += L' ' + command_line_word(std::filesystem::path(a).wstring());
	SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
	auto create = [&](const std::filesystem::path& path) {
		return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
			FILE_ATTRIBUTE_NORMAL, nullptr);
	};
	HANDLE out_file = create(out);
	HANDLE err_file = create(err);
	STARTUPINFOW startup{};
	startup.cb = sizeof(startup);
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	startup.hStdOutput = out_file;
	startup.hStdError = err_file;
	PROCESS_INFORMATION process{};
	DWORD code = DWORD(-1);
	if (out_file != INVALID_HANDLE_VALUE && err_file != INVALID_HANDLE_VALUE &&
		CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup, &process)) {
		DWORD wait = timeout_seconds > 0 ? DWORD(timeout_seconds) * 1000 : INFINITE;
		if (WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT) {
			timed_out = true;
			TerminateProcess(process.hProcess, DWORD(-1));
			WaitForSingleObject(process.hProcess, INFINITE);
		}
		GetExitCodeProcess(process.hProcess, &code);
		CloseHandle(process.hThread);
		CloseHandle(process.hProcess);
	}
	for (HANDLE file : {out_file, err_file}) {
		if (file != INVALID_HANDLE_VALUE)
			CloseHandle(file);
	}
	return int(code);
}

// The console streams of a Windows program are in text mode: its line ends arrive as CR LF.
inline std::string console_text(std::string text)
{
	std::string lf;
	for (size_t i = 0; i < text.size(); ++i) {
		if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
			lf += text[i];
	}
	return lf;
}
#else
inline std::string shell_quote(const std::string& word)
{
	std::string quoted = "'";
	for (char c : word)
		quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return quoted + "'";
}
#endif

inline tool_run run_tool(const std::string& program, const std::filesystem::path& folder,
	const std::vector<std::string>& args, const run_setup& setup = {})
{
	auto out = folder / (setup.capture_name + "_stdout");
	auto err = folder / (setup.capture_name + "_stderr");
	tool_run run;
#ifdef _WIN32
	int status = run_process(program, folder, args, out, err, setup.timeout_seconds, run.timed_out);
	run.aborted = !run.timed_out && stopped_by_abort(status);
	if (!run.aborted && !run.timed_out)
		run.exit_status = status;
	run.out = console_text(read_whole_file(out));
	run.err = console_text(read_whole_file(err));
#else
	// The program is killed after the time limit, so a run that would hang fails instead.
	constexpr int k_killed_status = 128 + SIGKILL;
	std::string command = std::string("cd ") + shell_quote(folder.string()) + " && " + setup.posix_prefix;
	if (setup.timeout_seconds > 0)
		command += "timeout -s KILL " + std::to_string(setup.timeout_seconds) + " ";
	command += shell_quote(program);
	for (const std::string& a : args) {
		command += ' ';
		command += shell_quote(a);
	}
	command += std::string(" >") + shell_quote(out.string()) + " 2>" + shell_quote(err.string());
	int status = std::system(command.c_str());
	if (WIFSIGNALED(status)) {
		run.aborted = WTERMSIG(status) == SIGABRT;
	} else if (WIFEXITED(status) && setup.timeout_seconds > 0 && WEXITSTATUS(status) == k_killed_status) {
		run.timed_out = true;
	} else if (WIFEXITED(status)) {
		// A shell that waited for the program reports its death by a signal as 128 + the signal.
		run.aborted = WEXITSTATUS(status) == 128 + SIGABRT;
		if (!run.aborted)
			run.exit_status = WEXITSTATUS(status);
	}
	run.out = read_whole_file(out);
	run.err = read_whole_file(err);
#endif
	// On Windows a program started meanwhile may have inherited the files and hold them a while.
	std::error_code still_open;
	std::filesystem::remove(out, still_open);
	std::filesystem::remove(err, still_open);
	return run;
}

// The last line of what a program printed, without its line end.
inline std::string last_line(const std::string& text)
{
	size_t end = text.find_last_not_of('\n');
	size_t start = text.rfind('\n', end);
	start = start == std::string::npos ? 0 : start + 1;
	return text.substr(start, end - start + 1);
}

// The tool's program and the arguments, and the array of pointers into them that exec calls take
// (valid while words lives and is not changed).
inline std::vector<std::string> tool_words(const std::vector<std::string>& args)
{
	std::vector<std::string> words = {TERRASTITCH_BINARY};
	words.insert(words.end(), args.begin(), args.end());
	return words;
}

inline std::vector<char*> exec_arguments(std::vector<std::string>& words)
{
	std::vector<char*> argv;
	for (std::string& word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);
	return argv;
}

inline tool_run run_terrastitch(const std::filesystem::path& folder, const std::vector<std::string>& args,
	const run_setup& setup = {})
{
	return run_tool(TERRASTITCH_BINARY, folder, args, setup);
}

inline constexpr uintmax_t k_snapshot_whole_limit = uintmax_t(256) << 20;

// Every entry under a folder by relative path ('/'): a file's bytes, a folder or link marked as such;
// the skipped relative paths and what lies below them are left out.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root,
	const std::vector<std::filesystem::path>& skipped = {})
{
	namespace fs = std::filesystem;
	std::map<std::string, std::string> entries;
	if (!fs::exists(root))
		return entries;
	std::error_code error;
	for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); it.increment(error)) {
		fs::path relative = it->path().lexically_relative(root);
		if (std::find(skipped.begin(), skipped.end(), relative) != skipped.end()) {
			it.disable_recursion_pending();
			continue;
		}
		if (it->is_symlink()) {
			entries[relative.generic_string()] = "<link to " + fs::read_symlink(it->path()).string() + ">";
			it.disable_recursion_pending();
		} else if (it->is_directory()) {
			entries[relative.generic_string()] = "<folder>";
		} else if (it->is_regular_file() && it->file_size() > k_snapshot_whole_limit) {
			// A file of gigabytes is told by its size and its ends.
			std::ifstream in(it->path(), std::ios::binary);
			std::string ends(2 * k_snapshot_whole_limit / 64, '\0');
			in.read(ends.data(), std::streamsize(ends.size() / 2));
			in.seekg(-std::streamoff(ends.size() / 2), std::ios::end);
			in.read(ends.data() + ends.size() / 2, std::streamsize(ends.size() / 2));
			entries[relative.generic_string()] = "<" + std::to_string(it->file_size()) + " bytes>" + ends;
		} else if (it->is_regular_file()) {
			entries[relative.generic_string()] = read_whole_file(it->path());
		} else {
			entries[relative.generic_string()] = "<special>";
		}
	}
	return entries;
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
