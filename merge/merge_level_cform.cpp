#include "merge/merge_level_cform.h"

#include <cstdint>
#include <string>
#include <utility>

#include "core/xr_log.h"
#include "merge/step_inputs.h"
#include "merge/merge_level_ltx.h"
#include "world/xr_gamemtls_lib.h"
#include "world/xr_level_cform.h"

namespace {

constexpr uint64_t k_sector_id_limit = 0x10000;
// The unit:line the report of a sector beyond the ids names, fixed while the code around it moves.
constexpr fatal_site k_bad_sector = {"merge_level_cform", 38};

bool is_fake_name(const std::string& name) { return name == "materials\\fake" || name == "materials\\death"; }

// Checks that each face the parent keeps points at its vertices; the rule drops the fake ones. A
// parent merged before holds its forms one after another, its faces numbered across them all, as
// in the file it saves.
void keep_parent_faces(xr_level_cform& parent, const fake_material_table* fake)
{
	cform_face_rule rule;
	if (fake)
		rule.dropped = *fake;
	const size_t vertex_count = parent.vertex_count();
	size_t i = 0;
	for (xr_level_cform* form : parent.forms()) {
		size_t kept = 0;
		form->for_each_own_face([&](const cform_face& f) {
			const size_t face = i++;
			if (!rule.keeps(f))
				return;
			for (uint32_t v : f.v)
				check_cform_vertex("parent's level.cform", face, v, vertex_count);
			++kept;
		});
		form->apply(rule, kept);
	}
}

[[noreturn]] void report_bad_sector(size_t face, uint16_t sector, uint64_t merged)
{
	log_msg("child's level.cform: face %zu sector %u becomes %llu, beyond the %llu sector ids", face, unsigned(sector),
		static_cast<unsigned long long>(merged), static_cast<unsigned long long>(k_sector_id_limit));
	report_fatal_at(k_assertion_failed, k_bad_sector);
}

// Points the child's faces behind the parent's first_vertex vertices and renumbers their sectors;
// fake faces go, the others keep their order. Checks each face kept.
void renumber_child_faces(xr_level_cform& child, uint64_t first_vertex, const fake_material_table* fake,
	const sector_fold& fold)
{
	cform_face_rule rule;
	if (fake)
		rule.dropped = *fake;
	const size_t vertex_count = child.vertex_count();
	rule.vertex_offset = child_vertex_offset("level.cform", first_vertex, vertex_count);
	rule.sectors.resize(k_sector_id_limit);
	for (uint64_t t = 0; t < k_sector_id_limit; ++t)
		rule.sectors[t] = uint16_t(fold.remap_child_sector(t));
	size_t kept = 0, i = 0;
	child.for_each_own_face([&](const cform_face& f) {
		const size_t face = i++;
		if (!rule.keeps(f))
			return;
		for (uint32_t v : f.v)
			check_cform_vertex("child's level.cform", face, v, vertex_count);
		const uint64_t sector = fold.remap_child_sector(f.sector());
		if (sector >= k_sector_id_limit)
			report_bad_sector(face, f.sector(), sector);
		++kept;
	});
	child.apply(std::move(rule), kept);
}

} // namespace

fake_material_table find_fake_materials(const xr_gamemtls_lib& library)
{
	// The same look-up as the library's own, once per id rather than once per face.
	fake_material_table fake{};
	for (uint32_t id = 0; id < fake.size(); ++id) {
		const xr_game_material* m = library.find_material(id);
		fake[id] = m && is_fake_name(m->name);
	}
	return fake;
}

step_facts process(xr_level_cform* parent, xr_level_cform& child, const step_inputs& inputs)
{
	const run_settings& settings = inputs.settings();
	const std::string texture = read_parent_map_texture(inputs.files());

	fake_material_table fake_table;
	const fake_material_table* fake = nullptr;
	if (settings.remove_fake) {
		xr_gamemtls_lib library;
		if (!load_game_materials(inputs.files(), library))
			stop_run("can't load gamemtl.xr");
		fake_table = find_fake_materials(library);
		fake = &fake_table;
	}

	child.shift(settings.shift);
	const size_t faces = (parent ? parent->face_count() : 0) + child.face_count();
	if (parent)
		keep_parent_faces(*parent, fake);
	renumber_child_faces(child, parent ? parent->vertex_count() : 0, fake, inputs.sectors());

	save_level_config(inputs.files(), texture, parent ? parent->bbox : child.bbox);
	step_facts facts;
	facts.fake_faces_removed = faces - (parent ? parent->face_count() : 0) - child.face_count();
	return facts;
}

void merge(xr_level_cform& parent, xr_level_cform& child)
{
	parent.append_when_saved(child);
}
