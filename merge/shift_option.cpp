/*
 * Checks number words by their spelling and shift words by their value, and builds the text of a
 * refusal. check_shift reads the word with atof and answers with an empty string when the shift
 * can be taken.
 */
#include "merge/shift_option.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool is_plain_number(const char* text, bool integer)
{
	const char* p = text;
	if (*p == '+' || *p == '-')
		++p;
	size_t digits = 0;
	for (; is_digit(*p); ++p)
		++digits;
	if (!integer && *p == '.') {
		for (++p; is_digit(*p); ++p)
			++digits;
	}
	// Lets ".5" and "5." through but not "." or a lone sign.
	if (digits == 0)
		return false;
	if (!integer && (*p == 'e' || *p == 'E')) {
		++p;
		if (*p == '+' || *p == '-')
			++p;
		if (!is_digit(*p))
			return false;
		while (is_digit(*p))
			++p;
	}
	// Leftover text refuses the word: "1.5" read as an integer stops at the point.
	return *p == '\0';
}

std::string quoted(const char* text)
{
	std::string q(1, '"');
	q.append(text);
	q.push_back('"');
	return q;
}

std::string real_text(float v)
{
	char text[64];
	std::snprintf(text, sizeof(text), "%g", double(v));
	return text;
}

std::string check_shift(std::string_view option, const char* word)
{
	const float shift = float(std::atof(word));
	const std::string refusing = "refusing " + std::string(option) + " " + quoted(word) + ": ";
	// Named, not only read: some C libraries read "nan" and "inf" as 0.
	std::string_view named = word;
	if (named.starts_with('+') || named.starts_with('-'))
		named.remove_prefix(1);
	auto names = [&](std::string_view what) {
		// Compares only the beginning, ignoring case, so "Infinity" matches "inf" as well.
		return named.size() >= what.size() && strncasecmp(named.data(), what.data(), what.size()) == 0;
	};
	if (!std::isfinite(shift) || names("nan") || names("inf"))
		return refusing + "a shift must be a finite number";
	// 1e31 is a finite float and is refused here.
	if (std::fabs(shift) > k_max_shift)
		return refusing + "a shift must lie between -" + real_text(k_max_shift) + " and " + real_text(k_max_shift) +
			", or moved positions would overflow";
	return {};
}
