#include "world/xr_record_list.h"

namespace {

// Calls visit(location) for each chunk in stored order until it returns false. A chunk cut short
// by the end of the range is the reader's fatal error.
template <class F> void walk_chunks(const xr_reader& r, F&& visit)
{
	xr_reader walk(r.data(), r.size());
	while (!walk.at_end()) {
		chunk_location c;
		c.found = true;
		c.stored_id = walk.read_u32();
		c.size = walk.read_u32();
		c.payload = walk.read_span(c.size);
		if (!visit(c))
			return;
	}
}

} // namespace

chunk_location locate_chunk(const xr_reader& r, uint32_t id)
{
	chunk_location found;
	walk_chunks(r, [&](const chunk_location& c) {
		if ((c.stored_id & k_chunk_id_mask) != id)
			return true;
		found = c;
		return false;
	});
	return found;
}

std::vector<chunk_location> numbered_chunks(const xr_reader& r, uint32_t first_id)
{
	// A run of consecutive numbers cannot be longer than the file has chunks.
	size_t chunk_count = 0;
	walk_chunks(r, [&](const chunk_location&) {
		++chunk_count;
		return true;
	});
	std::vector<chunk_location> table(chunk_count);
	walk_chunks(r, [&](const chunk_location& c) {
		const uint32_t id = c.stored_id & k_chunk_id_mask;
		if (id >= first_id && id - first_id < chunk_count && !table[id - first_id].found)
			table[id - first_id] = c;
		return true;
	});
	size_t run = 0;
	while (run < chunk_count && table[run].found)
		++run;
	table.resize(run);
	return table;
}
