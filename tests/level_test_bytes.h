#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/xr_reader.h"
#include "core/xr_writer.h"

// Bytes written by the project's own writer.
inline std::vector<uint8_t> bytes_of(const std::function<void(xr_writer&)>& write)
{
	xr_memory_writer w;
	write(w);
	return w.buffer();
}

// A file holding one chunk with the given payload.
inline std::vector<uint8_t> chunk_file(uint32_t id, const std::function<void(xr_writer&)>& payload)
{
	return bytes_of([&](xr_writer& w) {
		w.open_chunk(id);
		payload(w);
		w.close_chunk();
	});
}

template <class T> std::vector<uint8_t> saved(const T& object)
{
	return bytes_of([&](xr_writer& w) { object.save(w); });
}

template <class T> void load_bytes(T& object, const std::vector<uint8_t>& bytes, uint32_t version)
{
	xr_reader r(bytes.data(), bytes.size());
	object.load(r, version);
}

// The fatal report's first line for a check of the given text in a unit.
inline std::string fatal_pattern(const char* text, const char* unit)
{
	return std::string("\\[bug\\] ") + text + " at " + unit + ":[0-9]+";
}
