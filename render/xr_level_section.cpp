#include "render/xr_level_section.h"

#include "core/xr_reader.h"

std::optional<xr_reader> open_section(const xr_reader& whole_file, uint32_t id)
{
	const auto c = whole_file.locate_chunk(id);
	if (!c)
		return std::nullopt;
	// The first chunk with the id may be empty: then an empty reader, never an unpacked one.
	if (c->size == 0)
		return xr_reader(c->payload, 0);
	return whole_file.open(*c);
}
