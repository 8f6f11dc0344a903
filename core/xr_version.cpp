/*
 * Prints the version and build date as one line on standard output.
 */
#include "core/xr_version.h"

#include <cstdio>

void print_version() { std::printf("Terrastitch %s (%s)\n", k_version, k_build_date); }
