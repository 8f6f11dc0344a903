#pragma once

inline constexpr const char* k_version = "beta7";
inline constexpr const char* k_build_date = "Sep 23 2012";

// "Terrastitch <version> (<build date>)", for --version.
void print_version();
