#include "render/xr_level_section.h"

#include "core/xr_reader.h"

std::unique_ptr<xr_reader> open_section(xr_reader& whole_file, uint32_t id)
{
	if (auto chunk = whole_file.open_chunk(id))
		return chunk;
	// The first chunk with the id, if any, is empty here.
	whole_file.seek(0);
	while (!whole_file.at_end()) {
		uint32_t stored_id = whole_file.read_u32();
		uint32_t size = whole_file.read_u32();
		if ((stored_id & k_chunk_id_mask) == id)
			return std::make_unique<xr_reader>(whole_file.pointer(), 0);
		whole_file.skip(size);
	}
	return nullptr;
}
