#pragma once

#include <cstdint>

// Deterministic generator for sample data: the same seed writes the same level everywhere.
struct sample_rng {
	uint32_t state;

	explicit sample_rng(uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
	uint32_t next()
	{
		state ^= state << 13;
		state ^= state >> 17;
		state ^= state << 5;
		return state;
	}
	uint32_t below(uint32_t n) { return n ? next() % n : 0; }
	float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) * (1.0f / 16777216.0f); }
};
