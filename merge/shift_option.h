#pragma once

#include <string>
#include <string_view>

// How the tool and the inspector read a number word and a shift, and quote what they refuse.

// Digits with an optional sign (and unless integer, a point and an exponent): what atof and
// atoi read whole and as written.
bool is_plain_number(const char* text, bool integer);

// The largest shift along an axis taken, either way: far beyond any level, and far enough below
// the largest float that moved positions and the sums of two of them (a box's centre) stay finite.
inline constexpr float k_max_shift = 1e30f;
// Why a shift word cannot be taken, read as -x, -y and -z are read (atof narrowed to float): not
// a finite float, or beyond k_max_shift; empty when it can. Shared by the tool and the inspector.
std::string check_shift(std::string_view option, const char* word);

// The word between double quotes, as refusals quote it.
std::string quoted(const char* text);
// The value as "%g" prints it.
std::string real_text(float v);
