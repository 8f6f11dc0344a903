#include "merge/merge_level_details.h"

#include <array>
#include <cmath>

#include "core/xr_log.h"
#include "merge/copy_detail_textures.h"
#include "merge/left_out_files.h"
#include "merge/step_inputs.h"
#include "world/xr_level_details.h"

namespace {

using model_remap = std::array<uint8_t, 64>;

// The index of the first of the parent's own models similar to the model; own when none is.
size_t find_similar(const xr_level_details& parent, size_t own, const xr_level_dm& model)
{
	size_t m = 0;
	while (m < own && !parent.models[m]->is_similar(model))
		++m;
	return m;
}

// Child model j becomes the parent's similar model or its appended copy; a model that finds no
// room leaves its items empty.
model_remap match_models(xr_level_details& parent, xr_level_details& child)
{
	model_remap remap;
	remap.fill(uint8_t(k_detail_empty_id));
	const size_t own = parent.models.size();
	for (size_t j = 0; j < child.models.size(); ++j) {
		const size_t m = find_similar(parent, own, *child.models[j]);
		uint8_t merged_id = uint8_t(k_detail_empty_id);
		if (m < own) {
			log_progress("found similar for idx %d: %d", int(j), int(m));
			merged_id = uint8_t(m);
		} else if (parent.models.size() < k_detail_model_limit) {
			merged_id = uint8_t(parent.models.size());
			parent.models.push_back(std::move(child.models[j]));
		}
		if (j < k_detail_empty_id)
			remap[j] = merged_id;
	}
	child.models.clear();
	return remap;
}

// Fatal unless the item names one of the child's models or is empty.
void check_model_id(size_t slot, unsigned item, uint32_t id, size_t model_count)
{
	if (id == k_detail_empty_id || id < model_count)
		return;
	log_msg("level.details: child slot %zu item %u model id %u is beyond the %zu models", slot, item, id, model_count);
	xr_fatal(k_assertion_failed);
}

void remap_slots(std::vector<detail_slot>& slots, const model_remap& remap, size_t model_count)
{
	for (size_t i = 0; i < slots.size(); ++i) {
		detail_slot& s = slots[i];
		for (unsigned k = 0; k < 4; ++k) {
			const uint32_t id = s.model_id(k);
			check_model_id(i, k, id, model_count);
			s.set_model_id(k, remap[id]);
		}
	}
}

// While the grid is rebuilt each cell takes a slot and a record where it is laid out, an owner and
// a slot written out.
constexpr double k_rebuild_bytes_per_cell = 2 * sizeof(detail_slot) + sizeof(detail_slot_record) + sizeof(uint32_t);

// The united grid is laid out whole: checked before anything is allocated, so a header's far-off
// grid origin or a far shift cannot ask for gigabytes.
void check_united_grid(const xr_level_details& parent, const xr_level_details& child)
{
	bbox3f united = parent.box;
	united.merge(child.box);
	const detail_grid_size grid = detail_grid_size_of(united);
	const double cells = grid.x * grid.z;
	if (cells <= double(k_detail_cell_limit))
		return;
	const double dx = (double(child.box.min.x) + child.box.max.x - parent.box.min.x - parent.box.max.x) / 2;
	const double dz = (double(child.box.min.z) + child.box.max.z - parent.box.min.z - parent.box.max.z) / 2;
	log_msg("level.details: the merged grid of %.0f x %.0f cells would need %.1f GB; the levels are %.0f units apart "
		"(centre to centre), and a merged grid holds at most %llu cells",
		grid.x, grid.z, cells * k_rebuild_bytes_per_cell / 1e9, std::hypot(dx, dz),
		static_cast<unsigned long long>(k_detail_cell_limit));
	xr_fatal(k_assertion_failed);
}

} // namespace

step_facts process(xr_level_details* parent, xr_level_details& child, const step_inputs& inputs)
{
	const run_settings& settings = inputs.settings();
	step_facts facts;
	left_out_files left_out(facts, inputs);
	facts.textures_copied = copy_detail_textures(parent, child, settings.parent_name, settings.child_name, left_out);
	child.shift(settings.shift);
	if (!parent)
		child.rebuild_grid();
	return facts;
}

void merge(xr_level_details& parent, xr_level_details& child)
{
	if (parent.models.size() >= k_detail_model_limit)
		return;
	check_united_grid(parent, child);
	const size_t child_models = child.models.size();
	const model_remap remap = match_models(parent, child);
	parent.box.merge(child.box);
	remap_slots(child.slots, remap, child_models);
	parent.rebuild_grid(&child);
}
