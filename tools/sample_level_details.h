#pragma once

#include <cstdint>
#include <string>

#include "tools/sample_rng.h"
#include "world/xr_level_details.h"

class xr_writer;

// What a generated level.details holds.
struct sample_level_details_shape {
	// 3 (16-byte slots) or 2 (the older 22-byte slots).
	uint32_t version = k_details_version;
	// At most 63. Models below shared_models have the same geometry in every generated level, so
	// the merge of two levels finds them similar; the others are drawn from the seed.
	uint32_t models = 6;
	uint32_t shared_models = 3;
	// The grid: cells of 2 by 2 units from (-2 * offset_x, -2 * offset_z), size_x by size_z of them.
	int32_t offset_x = 0;
	int32_t offset_z = 0;
	uint32_t size_x = 16;
	uint32_t size_z = 16;
	// Base heights are drawn within this many units above ground.
	float ground = 0;
	float relief = 8;
	// Each slot item is empty with this chance in 256.
	uint32_t empty_items = 96;
	// Every model's texture; "build_details" is the level's own detail texture, copied and renamed
	// by the merge, so a generated level should hold build_details.dds beside its files.
	std::string texture = "build_details";
};

// A details file of the given version whose slot items name its models (or are empty).
void write_sample_level_details(xr_writer& w, sample_rng& rng, const sample_level_details_shape& shape = {});
// The same file, loaded.
xr_level_details make_sample_level_details(sample_rng& rng, const sample_level_details_shape& shape = {});
// A model whose geometry depends only on the number: equal numbers give similar models.
xr_level_dm make_sample_detail_model(uint32_t number, const std::string& texture);
