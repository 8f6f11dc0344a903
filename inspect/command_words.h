#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The words of a command line after the command, one at a time: an option's value follows it as
// the next word or joined as "--name=value"; inspect_stop (with the usage line) when it is missing.
class command_words {
public:
	command_words(int argc, const char* const* argv, int first) : argc_(argc), argv_(argv), next_(first) {}

	// Moves to the next word; false after the last.
	bool next();
	std::string_view word() const { return word_; }
	// The value when the current word is the option, none for another word.
	std::optional<std::string> value(std::string_view name);

private:
	int argc_;
	const char* const* argv_;
	int next_;
	std::string_view word_;
};

// The level arguments of a command: every word that is no option, count of them exactly; an
// unknown option, one level too many or too few throw inspect_stop (with the usage line) naming
// the command and what it takes (names: "the parent and the child level").
class level_words {
public:
	level_words(const char* command, size_t count, const char* names) : command_(command), count_(count), names_(names) {}

	void take(std::string_view word);
	// The levels, once all words are read.
	const std::vector<std::string>& given() const;

private:
	const char* command_;
	size_t count_;
	const char* names_;
	std::vector<std::string> given_;
};

// --json and --map FILE.svg, as the commands that report and draw take them.
struct report_options {
	bool json = false;
	std::optional<std::string> map;

	// Takes the current word when it is one of the two.
	bool take(command_words& words);
};
