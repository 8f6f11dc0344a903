#pragma once

// POSIX extended regular expressions over std::regex, for GoogleTest where the system has no
// <regex.h> (Windows): death-test patterns then mean the same as on the POSIX systems.
#include <cstddef>
#include <regex>
#include <string>
#include <string_view>

#define REG_EXTENDED 1
#define REG_NOMATCH 1
#define REG_BADPAT 2

struct regex_t {
	std::regex* compiled = nullptr;
};

struct regmatch_t {
	std::ptrdiff_t rm_so;
	std::ptrdiff_t rm_eo;
};

// The system matchers read a backslash before an ordinary character as that character; std::regex
// refuses it ("\]"), so such backslashes go. Bracket expressions pass unchanged.
inline std::string strict_extended_pattern(std::string_view pattern)
{
	constexpr std::string_view special = ".[\\()*+?{|^$";
	std::string strict;
	for (size_t i = 0; i < pattern.size(); ++i) {
		char c = pattern[i];
		if (c == '\\' && i + 1 < pattern.size()) {
			if (special.find(pattern[i + 1]) != std::string_view::npos)
				strict += c;
			strict += pattern[++i];
		} else if (c == '[') {
			size_t end = i + 1;
			if (end < pattern.size() && pattern[end] == '^')
				++end;
			if (end < pattern.size() && pattern[end] == ']')
				++end;
			while (end < pattern.size() && pattern[end] != ']')
				end += pattern.compare(end, 2, "[:") == 0 ? pattern.find(":]", end + 2) - end + 2 : 1;
			strict.append(pattern.substr(i, end - i + 1));
			i = end;
		} else {
			strict += c;
		}
	}
	return strict;
}

inline int regcomp(regex_t* re, const char* pattern, int)
{
	try {
		re->compiled = new std::regex(strict_extended_pattern(pattern), std::regex::extended);
		return 0;
	} catch (const std::regex_error&) {
		re->compiled = nullptr;
		return REG_BADPAT;
	}
}

inline int regexec(const regex_t* re, const char* text, size_t count, regmatch_t* match, int)
{
	std::cmatch found;
	if (!re->compiled || !std::regex_search(text, found, *re->compiled))
		return REG_NOMATCH;
	if (count > 0) {
		match[0].rm_so = found.position(0);
		match[0].rm_eo = found.position(0) + found.length(0);
	}
	return 0;
}

inline void regfree(regex_t* re)
{
	delete re->compiled;
	re->compiled = nullptr;
}
