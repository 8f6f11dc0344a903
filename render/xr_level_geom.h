#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/xr_geom_buf.h"

class xr_reader;
class xr_writer;

inline constexpr uint32_t k_geom_chunk_header = 1;
inline constexpr uint32_t k_geom_chunk_vbufs = 9;
inline constexpr uint32_t k_geom_chunk_ibufs = 10;
inline constexpr uint32_t k_geom_chunk_swibufs = 11;

// level.geom and level.geomx: the vertex and index buffers the level's visuals refer to by their
// position in these lists.
class xr_level_geom {
public:
	xr_level_geom() = default;
	xr_level_geom(xr_level_geom&&) = default;
	xr_level_geom& operator=(xr_level_geom&&) = default;

	// Chunks other than 1, 9, 10 and 11 are dropped.
	void load(xr_reader& r);
	void save(xr_writer& w) const;

	// Carried through unchecked.
	uint16_t version = 0;
	uint16_t header_extra = 0;
	// Loading keeps the vertex data as stored rather than decoding it (xr_stored_vertices), for a
	// merge that moves nothing but positions.
	bool keep_stored_vertices = false;
	std::vector<std::unique_ptr<xr_level_vbuf>> vbufs;
	std::vector<std::unique_ptr<xr_ibuf>> ibufs;
	std::vector<std::unique_ptr<xr_swibuf>> swibufs;

private:
	void load_vbufs(xr_reader& r);
	void load_ibufs(xr_reader& r);
	void load_swibufs(xr_reader& r);
	void save_vbufs(xr_writer& w) const;
	void save_ibufs(xr_writer& w) const;
	void save_swibufs(xr_writer& w) const;
};
