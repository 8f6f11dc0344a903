#include "merge/merge_level.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/xr_log.h"
#include "core/xr_shift.h"
#include "render/xr_level.h"
#include "render/xr_ogf.h"
#include "merge/copy_textures.h"
#include "merge/left_out_files.h"
#include "merge/step_inputs.h"

namespace {

void move_box(bbox3f& box, const vec3f& shift)
{
	box.min += shift;
	box.max += shift;
}

// The vertices of a tree visual keep their place in the geometry files: its transform moves instead.
} // namespace

// A format 3 visual or one of a type a merge does not take is refused after this, unmoved.
void shift_render_data(xr_level& child, const vec3f& shift)
{
	if (is_zero_shift(shift))
		return;
	for (auto& model : child.visuals.models) {
		xr_ogf& visual = *model;
		if (visual.format_version() == 3)
			continue;
		move_box(visual.bbox(), shift);
		visual.bsphere().center += shift;
		switch (visual.model_type()) {
		case mt_lod:
			for (ogf_lod_face& face : visual.lod_faces())
				for (ogf_lod_vertex& vertex : face.vertices)
					vertex.position += shift;
			break;
		case mt_tree_progressive:
		case mt_tree: {
			float* m = visual.tree_xform().m;
			m[12] += shift.x;
			m[13] += shift.y;
			m[14] += shift.z;
			break;
		}
		default:
			break;
		}
	}
	for (xr_portal& portal : child.portals.portals) {
		// A portal of more corners is refused when it is renumbered.
		const size_t corners = std::min<size_t>(portal.vertex_count, k_portal_max_vertices);
		for (size_t k = 0; k < corners; ++k)
			portal.vertices[k] += shift;
	}
	for (xr_glow& glow : child.glows.glows)
		glow.position += shift;
	for (xr_light& light : child.lights.lights)
		light.light.position += shift;
}

namespace {

void keep_vertices(std::vector<vertex_set>& sets, uint32_t vb_index, uint32_t offset, uint32_t count,
	size_t visual, const char* file)
{
	// The child has no such file: its copy of the parent's file holds none of these vertices.
	if (sets.empty())
		return;
	if (vb_index >= sets.size()) {
		log_msg("level: child visual %zu uses vertex buffer %u of %s, which has %zu", visual, vb_index, file,
			sets.size());
		report_fatal(k_assertion_failed, "terrastitch", __LINE__);
	}
	vertex_set& set = sets[vb_index];
	for (uint32_t i = 0; i < count; ++i)
		set.insert(offset + i);
}

void renumber_children(xr_ogf& visual, size_t index, size_t child_visuals, uint32_t parent_visuals)
{
	for (uint32_t& child : visual.child_indices()) {
		if (child >= child_visuals) {
			log_msg("level: child visual %zu groups visual %u, beyond the %zu visuals", index, child, child_visuals);
			report_fatal(k_assertion_failed, "terrastitch", __LINE__);
		}
		child += parent_visuals;
	}
}

void process_visual(xr_ogf& visual, size_t index, size_t child_visuals, const xr_level_shaders& shaders,
	uint32_t parent_visuals, const geometry_counts& counts, level_renumbering& renumbering)
{
	// Only the header of such a model is decoded; its references stay in chunks kept as bytes.
	if (visual.format_version() == 3) {
		log_msg("level: child visual %zu is a format 3 model, which cannot be renumbered", index);
		report_fatal(k_unimplemented_code_path, "terrastitch", __LINE__);
	}
	visual.set_shader_id(shaders.remap_slot(visual.shader_id(), "visual", index));

	switch (visual.model_type()) {
	case mt_normal:
	case mt_progressive:
		break;
	case mt_hierarchy:
		renumber_children(visual, index, child_visuals, parent_visuals);
		break;
	case mt_lod:
		renumber_children(visual, index, child_visuals, parent_visuals);
		break;
	case mt_tree_progressive:
		visual.add_swi_index(uint32_t(counts.parent_swi));
		[[fallthrough]];
	case mt_tree: {
		keep_vertices(renumbering.vb_unshifted, visual.vb_index(), visual.vb_offset(), visual.vb_count(), index,
			"level.geom");
		if (visual.has_fastpath()) {
			const ogf_geom_ref& fast = visual.fastpath().geom;
			keep_vertices(renumbering.vbx_unshifted, fast.vb_index, fast.vb_offset, fast.vb_count, index,
				"level.geomx");
		}
		break;
	}
	default:
		log_msg("level: visual %zu has type %u, which a level merge does not take", index, visual.model_type());
		report_fatal(k_unexpected_code_path, "terrastitch", __LINE__);
	}

	if (visual.has_geom_ref()) {
		visual.add_vb_index(uint32_t(counts.parent_vb));
		visual.add_ib_index(uint32_t(counts.parent_ib));
	}
	if (visual.has_fastpath()) {
		visual.fastpath().geom.vb_index += uint32_t(counts.parent_vbx);
		visual.fastpath().geom.ib_index += uint32_t(counts.parent_ibx);
	}
}

// The sphere around both roots; when one already holds the other (or both share a centre) the
// larger one, so no distance of 0 is divided by.
sphere3f enclosing_sphere(const sphere3f& rp, const sphere3f& rc)
{
	vec3f d{rc.center.x - rp.center.x, rc.center.y - rp.center.y, rc.center.z - rp.center.z};
	float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
	if (distance + rc.radius <= rp.radius)
		return rp;
	if (distance + rp.radius <= rc.radius)
		return rc;
	float radius = ((distance + rc.radius) + rp.radius) * 0.5f;
	float along = (rc.radius - radius) / distance;
	return {{rc.center.x + d.x * along, rc.center.y + d.y * along, rc.center.z + d.z * along}, radius};
}

// The child's main-sector root becomes the root of the parent's main sector, so it takes over the
// parent root's bounds and children.
void fold_main_roots(xr_level& parent, xr_level& child, size_t pm, size_t cm)
{
	const xr_ogf& rp = parent.root_visual(pm);
	xr_ogf& rc = child.root_visual(cm);
	// Only a grouping visual with a child list saves children; anything else would drop the
	// parent's main-sector geometry from the merged level.
	if (!rc.is_hierarchy() || !rc.loaded(ogf_chunk_child_indices)) {
		log_msg("level: the child's main sector %zu has root visual %u of type %u, which cannot take the "
				"parent's main-sector visuals", cm, child.sectors.sectors[cm].root, rc.model_type());
		report_fatal(k_unimplemented_code_path, "terrastitch", __LINE__);
	}
	// The children of a format 3 model are not decoded, so the new root could not take them over.
	if (rp.format_version() == 3 && rp.is_hierarchy()) {
		log_msg("level: the parent's main sector %zu has root visual %u, a format 3 model whose children cannot "
				"be read", pm, parent.sectors.sectors[pm].root);
		report_fatal(k_unimplemented_code_path, "terrastitch", __LINE__);
	}
	rc.bbox().merge(rp.bbox());
	rc.bsphere() = enclosing_sphere(rp.bsphere(), rc.bsphere());
	rc.child_indices().insert(rc.child_indices().end(), rp.child_indices().begin(), rp.child_indices().end());
}

uint16_t checked_u16(uint64_t value, const char* what, size_t record)
{
	if (value > UINT16_MAX) {
		log_msg("level: %s %zu becomes %llu, beyond the 16-bit range", what, record,
			static_cast<unsigned long long>(value));
		report_fatal(k_assertion_failed, "terrastitch", __LINE__);
	}
	return uint16_t(value);
}

} // namespace

level_step_result process(xr_level* parent, xr_level& child, const step_inputs& inputs)
{
	assert(parent && "the level file is required in both levels");
	xr_level& p = *parent;
	const run_settings& settings = inputs.settings();
	const geometry_counts& counts = inputs.counts();
	level_step_result result;
	step_facts& facts = result.facts;
	level_renumbering& renumbering = result.renumbering;
	renumbering.vb_unshifted.assign(counts.child_vb, {});
	renumbering.vbx_unshifted.assign(counts.child_vbx, {});

	left_out_files left_out(facts, inputs.files());
	facts.textures_copied = copy_terrain_textures(p.shaders, child.shaders, left_out);
	facts.textures_copied += copy_lightmaps(p.shaders, child.shaders, left_out);
	facts.textures_copied += copy_lod_textures(p.shaders, child.shaders, settings.parent_name, settings.child_name,
		left_out);
	// The lines the run may still print go on to the detail textures' step.
	renumbering.left_out_shown = facts.left_out_shown;
	p.shaders.merge_shaders(child.shaders);

	const size_t pm = p.main_sector();
	const size_t cm = child.main_sector();
	const uint32_t visual_count = uint32_t(p.visuals.models.size());
	const size_t sector_count = p.sectors.sectors.size();
	const size_t portal_count = p.portals.portals.size();

	shift_render_data(child, settings.shift);
	for (size_t i = 0; i < child.visuals.models.size(); ++i)
		process_visual(*child.visuals.models[i], i, child.visuals.models.size(), p.shaders, visual_count, counts,
			renumbering);

	fold_main_roots(p, child, pm, cm);
	sector_fold& fold = renumbering.sectors;
	fold.parent_main_sector = pm;
	fold.child_main_sector = cm;
	fold.parent_sector_count = sector_count;

	std::vector<xr_sector>& sectors = child.sectors.sectors;
	for (size_t i = 0; i < sectors.size(); ++i) {
		sectors[i].root += visual_count;
		for (uint16_t& portal : sectors[i].portal_ids)
			portal = checked_u16(portal + portal_count, "sector portal of child sector", i);
	}
	for (size_t i = 0; i < child.portals.portals.size(); ++i) {
		xr_portal& portal = child.portals.portals[i];
		portal.first_sector = checked_u16(fold.remap_child_sector(portal.first_sector), "first sector of portal", i);
		portal.second_sector = checked_u16(fold.remap_child_sector(portal.second_sector), "second sector of portal", i);
		if (portal.vertex_count > k_portal_max_vertices) {
			log_msg("level: child portal %zu has %u corners, more than the %zu a portal holds", i, portal.vertex_count,
				k_portal_max_vertices);
			report_fatal(k_assertion_failed, "terrastitch", __LINE__);
		}
	}

	xr_sector& main = p.sectors.sectors[pm];
	const xr_sector& folded = sectors[cm];
	main.portal_ids.insert(main.portal_ids.end(), folded.portal_ids.begin(), folded.portal_ids.end());
	main.root = folded.root;
	sectors.erase(sectors.begin() + std::ptrdiff_t(cm));

	for (size_t i = 0; i < child.glows.glows.size(); ++i) {
		xr_glow& glow = child.glows.glows[i];
		glow.shader_id = p.shaders.remap_slot(glow.shader_id, "glow", i);
		glow.shader_id2 = glow.shader_id;
	}
	return result;
}

void merge(xr_level& parent, xr_level& child)
{
	parent.append_child(child);
	child.release_lists();
}
