#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/level_test_bytes.h"
#include "tools/sample_rng.h"

using bytes = std::vector<uint8_t>;

template <class T> T load_as(const bytes& file)
{
	xr_reader r(file.data(), file.size());
	T object;
	object.load(r);
	return object;
}

inline bytes chunk(uint32_t id, const bytes& payload)
{
	return bytes_of([&](xr_writer& w) { w.write_chunk(id, payload.data(), payload.size()); });
}

inline bytes concat(std::initializer_list<bytes> parts)
{
	bytes all;
	for (const bytes& p : parts)
		all.insert(all.end(), p.begin(), p.end());
	return all;
}

// Chunk 0 of a versioned list file: the version alone.
inline bytes version_chunk(uint32_t version)
{
	return chunk(0, bytes_of([&](xr_writer& w) { w.write_u32(version); }));
}

template <class Shape>
bytes sample_file(void (*write)(xr_writer&, sample_rng&, const Shape&), uint32_t seed, const Shape& shape = Shape{})
{
	sample_rng rng(seed);
	return bytes_of([&](xr_writer& w) { write(w, rng, shape); });
}

// The payload of a compressed chunk that unpacks to the single byte 'A'.
inline const bytes k_packed_letter_a = {0x01, 0x00, 0x00, 0x00, 0xe6, 0x80};

// The fatal report of a check that keeps a fixed line.
inline std::string fatal_at(const char* text, const char* unit, unsigned line)
{
	return std::string("\\[bug\\] ") + text + " at " + unit + ":" + std::to_string(line) + "\n";
}

// One fatal case of a table: what runs and the report it must end with.
struct death_case {
	std::string name;
	std::function<void()> run;
	std::string pattern;
};

template <class T> std::function<void()> loading(bytes file)
{
	return [file = std::move(file)] { load_as<T>(file); };
}

inline std::string death_case_name(const testing::TestParamInfo<death_case>& info) { return info.param.name; }
