#include "entities/xr_entity_parts_lists.h"

#include "core/xr_log.h"
#include "core/xr_packet.h"
#include "entities/xr_entity.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_count_beyond_record = {"xr_entity_parts_lists", 15};

} // namespace

void check_list_count(const xr_packet& p, const cse_abstract& owner, const char* list, uint64_t count,
	size_t min_size)
{
	const size_t left = p.r_tell() < xr_packet::k_capacity ? xr_packet::k_capacity - p.r_tell() : 0;
	if (count <= left / min_size)
		return;
	log_msg("level.spawn: object \"%s\" (%s): %s count %llu is beyond the %zu bytes left in its record",
		owner.name.c_str(), owner.section_name.c_str(), list, static_cast<unsigned long long>(count), left);
	report_fatal_at(k_assertion_failed, k_count_beyond_record);
}
