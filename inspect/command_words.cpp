/*
 * Steps through a command line word by word, handing out options, their values and level names; a
 * missing, extra or unknown word ends in an inspect_stop that asks for the usage text.
 */
#include "inspect/command_words.h"

#include "inspect/level_location.h"

bool command_words::next()
{
	if (next_ >= argc_)
		return false;
	word_ = argv_[next_++];
	return true;
}

std::optional<std::string> command_words::value(std::string_view name)
{
	// For --map, the word --map=a.svg gives a.svg and --map= gives an empty string, while --mapx=1
	// is no match.
	if (word_.size() > name.size() && word_.substr(0, name.size()) == name && word_[name.size()] == '=')
		return std::string(word_.substr(name.size() + 1));
	if (word_ != name)
		return std::nullopt;
	if (next_ >= argc_)
		throw inspect_stop{std::string(name) + " needs a value", true};
	return std::string(argv_[next_++]);
}

void level_words::take(std::string_view word)
{
	// A lone - is no option here and counts as a level.
	if (word.size() > 1 && word[0] == '-')
		throw inspect_stop{std::string(command_) + ": unknown option " + std::string(word), true};
	if (given_.size() == count_)
		throw inspect_stop{std::string(command_) + ": " + names_ + " only (" + std::string(word) + " is one more)", true};
	given_.emplace_back(word);
}

const std::vector<std::string>& level_words::given() const
{
	if (given_.size() < count_)
		throw inspect_stop{std::string(command_) + ": give " + names_, true};
	return given_;
}

bool report_options::take(command_words& words)
{
	if (words.word() == "--json") {
		json = true;
		return true;
	}
	if (auto file = words.value("--map")) {
		map = std::move(*file);
		return true;
	}
	return false;
}
