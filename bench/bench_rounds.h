#pragma once

#include <cstdlib>

// TERRASTITCH_BENCH_ROUNDS: how many rounds a benchmark of whole runs alternates (3 unless given).
inline int round_count()
{
	const char* rounds = std::getenv("TERRASTITCH_BENCH_ROUNDS");
	const int n = rounds ? std::atoi(rounds) : 0;
	return n > 0 ? n : 3;
}
