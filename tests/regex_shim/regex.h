#pragma once

// POSIX extended regular expressions over std::regex, for GoogleTest where the system has no
// <regex.h> (Windows): death-test patterns then mean the same as on the POSIX systems.
#include <cstddef>
#include <regex>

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

inline int regcomp(regex_t* re, const char* pattern, int)
{
	try {
		re->compiled = new std::regex(pattern, std::regex::extended);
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
