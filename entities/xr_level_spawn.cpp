#include "entities/xr_level_spawn.h"

#include "core/xr_log.h"
#include "core/xr_packet.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "entities/xr_entity_factory.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_bad_record_type = {"xr_level_spawn", 25};
constexpr fatal_site k_record_too_large = {"xr_level_spawn", 78};

// Chunk i of the file, or none. Files store their chunks in id order, so the chunks are walked in
// stored order while that holds (no rescan per object); otherwise each id is looked up.
class chunk_walker {
public:
	explicit chunk_walker(xr_reader& r) : r_(r) {}
	// Valid until the next call.
	const xr_reader* open(uint32_t i)
	{
		if (in_order_) {
			const auto c = walk_.next();
			if (!c)
				return nullptr;
			current_.emplace(r_.open(*c));
			if (c->id() == i)
				return current_->size() ? &*current_ : nullptr;
			in_order_ = false;
		}
		return (current_ = r_.open_chunk(i)) ? &*current_ : nullptr;
	}

private:
	xr_reader& r_;
	xr_chunk_walk walk_{r_};
	std::optional<xr_reader> current_;
	bool in_order_ = true;
};

} // namespace

void xr_level_spawn::load(xr_reader& r)
{
	const entity_config none;
	const entity_config& made_by = config ? *config : none;
	chunk_walker chunks(r);
	for (uint32_t i = 0;; ++i) {
		const xr_reader* chunk = chunks.open(i);
		if (!chunk)
			break;
		// A fresh packet each time: bytes behind a short record must read as zeros.
		xr_packet packet;
		packet.init(chunk->data(), chunk->size());
		if (packet.r_u16() != 1)
			report_fatal_at(k_assertion_failed, k_bad_record_type);
		const char* section = packet.r_sz();
		packet.r_seek(0);
		std::unique_ptr<cse_abstract> entity = made_by.create_entity(section);
		if (!entity)
			continue;
		entity->spawn_read(packet);
		if (packet.r_tell() != packet.w_tell())
			log_msg("reading %s (%s): %u <> %u", entity->name.c_str(), entity->section_name.c_str(),
				unsigned(packet.r_tell()), unsigned(packet.w_tell()));
		entities.push_back(std::move(entity));
	}
}

void xr_level_spawn::save(xr_writer& w) const
{
	uint32_t id = 0;
	for (const auto& entity : entities) {
		xr_packet packet;
		entity->spawn_write(packet);
		// The loader takes at most 4095 bytes per record.
		if (packet.w_tell() >= xr_packet::k_capacity) {
			log_msg("level.spawn: object \"%s\" (%s) needs %zu bytes; a record holds at most %zu",
				entity->name.c_str(), entity->section_name.c_str(), packet.w_tell(), xr_packet::k_capacity - 1);
			report_fatal_at(k_assertion_failed, k_record_too_large);
		}
		w.open_chunk(id++);
		w.write_raw(packet.w_buf(), packet.w_tell());
		w.close_chunk();
	}
}
