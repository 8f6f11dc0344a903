#include "world/xr_level_gct.h"

#include <cinttypes>
#include <memory>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_record_block.h"
#include "core/xr_writer.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_vertex_out_of_range = {"xr_level_gct", 38};
constexpr fatal_site k_no_header = {"xr_level_gct", 42};
constexpr fatal_site k_bad_version = {"xr_level_gct", 45};
constexpr fatal_site k_no_entries = {"xr_level_gct", 53};
constexpr fatal_site k_entries_not_nodes = {"xr_level_gct", 63};
constexpr fatal_site k_too_many_entries = {"xr_level_gct", 76};

constexpr size_t k_entry_size = 6;

// Unlike open_chunk this also yields a chunk of size 0 (a table of no nodes has an empty entry chunk); each chunk on the way is opened, which checks it.
std::optional<xr_reader> find_chunk_reader(const xr_reader& r, uint32_t id)
{
	xr_chunk_walk walk(r);
	while (const auto c = walk.next()) {
		xr_reader chunk = r.open(*c);
		if (c->id() == id)
			return chunk;
	}
	return std::nullopt;
}

// Fatal unless index < count, naming the record, the index and the limit.
void check_index(size_t entry, uint64_t vertex, uint64_t count)
{
	if (vertex < count)
		return;
	log_msg("level.gct: entry %zu: graph vertex %" PRIu64 " is out of range (%" PRIu64 " graph vertices)", entry,
		vertex, count);
	report_fatal_at(k_assertion_failed, k_vertex_out_of_range);
}

} // namespace

void xr_level_gct::load(xr_reader& r)
{
	auto header = find_chunk_reader(r, k_gct_chunk_header);
	if (!header)
		report_fatal_at(k_unexpected_code_path, k_no_header);
	version = header->read_u32();
	if (version != k_gct_version)
		report_fatal_at(k_assertion_failed, k_bad_version);
	const uint32_t node_count = header->read_u32();
	graph_vertex_count = header->read_u32();
	header->read_raw(first_identifier.data(), first_identifier.size());
	header->read_raw(second_identifier.data(), second_identifier.size());

	auto chunk = find_chunk_reader(r, k_gct_chunk_entries);
	if (!chunk)
		report_fatal_at(k_unexpected_code_path, k_no_entries);
	// A table longer or shorter than its node count no longer lines up with the AI map.
	if (uint64_t(node_count) * k_entry_size != chunk->size()) {
		log_msg("level.gct: %u nodes need %" PRIu64 " bytes of entries, the entry chunk holds %zu", node_count,
			uint64_t(node_count) * k_entry_size, chunk->size());
		report_fatal_at(k_assertion_failed, k_entries_not_nodes);
	}
	entries.clear();
	entries.reserve(node_count);
	const xr_record_span stored = read_records(*chunk, node_count, k_entry_size);
	for (size_t i = 0; i < stored.size(); ++i) {
		entries.push_back({stored[i].u16(0), stored[i].f32(2)});
		check_index(i, entries.back().graph_vertex, graph_vertex_count);
	}
}

void xr_level_gct::save(xr_writer& w) const
{
	check_at(entries.size() <= UINT32_MAX, k_too_many_entries);
	w.open_chunk(k_gct_chunk_header);
	w.write_u32(version);
	w.write_u32(uint32_t(entries.size()));
	w.write_u32(graph_vertex_count);
	w.write_raw(first_identifier.data(), first_identifier.size());
	w.write_raw(second_identifier.data(), second_identifier.size());
	w.close_chunk();
	w.open_chunk(k_gct_chunk_entries);
	write_records(w, entries.size(), k_entry_size, [this](size_t i, uint8_t* out) {
		store_u16_le(out, entries[i].graph_vertex);
		store_f32_le(out + 2, entries[i].value);
	});
	w.close_chunk();
}
