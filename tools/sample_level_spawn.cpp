/*
 * Builds a synthetic spawn list by creating entities from the sample sections' class ids and
 * filling their fields from a seeded generator. make_object sets the shared fields and hands over
 * to fill_state for what depends on the class; the builder then overwrites the names and bytes
 * that must be predictable. One filler serves a whole build, so its serial keeps generated names
 * apart. All draws advance the same generator, so adding, removing or reordering one shifts the
 * values after it.
 */
#include "tools/sample_level_spawn.h"

#include <algorithm>
#include <string>

#include "core/xr_writer.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_world.h"
#include "tools/sample_system_ltx.h"

namespace {

struct filler {
	sample_rng& rng;
	uint32_t serial = 0;

	float f() { return rng.uniform(-50.0f, 50.0f); }
	uint32_t u32() { return rng.next(); }
	uint16_t u16() { return uint16_t(rng.next()); }
	uint8_t u8() { return uint8_t(rng.next()); }
	// The serial is shared by all stems: on a fresh filler, text("light") and then text("bone")
	// give "light_0" and "bone_1".
	std::string text(const char* stem) { return std::string(stem) + "_" + std::to_string(serial++); }

	void object(cse_alife_object& o)
	{
		o.object_u16 = u16();
		o.object_f32 = f();
		o.object_flag = rng.below(2) != 0;
		for (uint32_t& v : o.object_u32)
			v = u32();
		// The serial advances only when the logic text is built, so the numbers in later names
		// depend on this draw.
		o.custom_text = rng.below(2) ? "" : "[logic]\r\nactive = " + text("scheme") + "\r\n";
	}
	void visual(cse_visual& v, const char* stem)
	{
		v.visual_name = "dynamics\\" + text(stem);
		v.visual_flags = u8();
	}
	void skeleton(cse_ph_skeleton& s)
	{
		s.skeleton_name = text("skeleton");
		s.skeleton_flags = u8();
		s.skeleton_source = u16();
	}
	void shapes(cse_shape& s)
	{
		const uint32_t n = 1 + rng.below(3);
		for (uint32_t k = 0; k < n; ++k) {
			shape_def d;
			d.type = uint8_t(rng.below(2));
			if (d.type == shape_sphere) {
				d.sphere.center = {f(), f(), f()};
				d.sphere.radius = rng.uniform(0.5f, 5.0f);
			} else {
				// Fills three columns of each row; elements 3, 7 and 11 keep their initial values
				// and the corner is set below. The numbers are arbitrary and do not form a proper
				// rotation.
				for (int row = 0; row < 4; ++row)
					for (int col = 0; col < 3; ++col)
						d.box.m[4 * row + col] = f();
				d.box.m[15] = 1.0f;
			}
			s.shapes.push_back(d);
		}
	}
};

void fill_lamp(filler& r, cse_alife_object_hanging_lamp& l)
{
	l.l1 = r.u32();
	l.l2 = r.f();
	l.l3 = r.text("light");
	l.l4 = r.f();
	l.l5 = r.u16();
	l.visual_aux = r.text("lamp_aux");
	l.l6 = r.text("bone");
	l.l7 = r.f();
	l.l8 = r.f();
	l.l9 = r.f();
	l.l10 = r.f();
	l.l11 = r.text("texture");
	l.l12 = r.text("glow");
	l.l13 = r.text("bone");
	l.l14 = r.f();
	l.l15 = r.text("bone");
	l.l16 = r.f();
	l.l17 = r.text("ambient");
	l.l18 = r.f();
	l.l19 = r.f();
	l.l20 = r.f();
}

// Fills what the object's class stores; the names that the merge renumbers are set by the caller.
void fill_state(filler& r, cse_abstract& e)
{
	// These checks are independent, since one entity can be an object and also have a visual,
	// shapes or a motion.
	if (auto* o = dynamic_cast<cse_alife_object*>(&e))
		r.object(*o);
	if (cse_visual* v = e.visual())
		r.visual(*v, "model");
	if (cse_shape* s = e.shape())
		r.shapes(*s);
	if (auto* s = dynamic_cast<cse_ph_skeleton*>(&e))
		r.skeleton(*s);
	if (cse_motion* m = e.motion())
		m->motion_name = r.text("motion");

	// Here the first matching class wins, so a class derived from another in this chain has to be
	// tested before its base. An entity that matches none keeps what it was constructed with.
	if (auto* g = dynamic_cast<cse_alife_graph_point*>(&e)) {
		g->link_point = r.rng.below(2) ? r.text("point") : "";
		g->link_level = r.rng.below(2) ? r.text("level") : "";
		for (uint8_t& location : g->locations)
			location = r.u8();
	} else if (auto* c = dynamic_cast<cse_alife_object_climable*>(&e)) {
		c->material = r.rng.below(2) ? "materials\\fake_ladders" : "materials\\" + r.text("ladder");
	} else if (auto* b = dynamic_cast<cse_alife_object_breakable*>(&e)) {
		b->breakable_f32 = r.f();
	} else if (auto* p = dynamic_cast<cse_alife_object_physic*>(&e)) {
		p->physic_u32 = r.u32();
		p->physic_f32 = r.f();
		p->physic_text = r.text("fixed_bones");
	} else if (auto* l = dynamic_cast<cse_alife_object_hanging_lamp*>(&e)) {
		fill_lamp(r, *l);
	} else if (auto* car = dynamic_cast<cse_alife_car*>(&e)) {
		car->car_f32 = r.rng.uniform(0.0f, 1.0f);
	} else if (auto* h = dynamic_cast<cse_alife_helicopter*>(&e)) {
		h->visual_aux = r.text("engine_sound");
		h->helicopter_text = r.text("startup_animation");
	} else if (auto* g = dynamic_cast<cse_alife_online_offline_group*>(&e)) {
		const uint32_t n = r.rng.below(6);
		for (uint32_t k = 0; k < n; ++k)
			g->members.push_back(r.u16());
	}
}

std::unique_ptr<cse_abstract> make_object(filler& r, const sample_entity_section& s, const sample_level_spawn_shape& shape)
{
	std::unique_ptr<cse_abstract> e = create_entity_of_class(make_clsid(s.class_id));
	e->section_name = s.section;
	e->name = r.text(s.section);
	e->version = shape.version;
	e->script_version = uint16_t(1 + r.rng.below(12));
	e->word_0 = r.u16();
	e->id_0 = r.u16();
	e->id_1 = r.u16();
	e->id_2 = r.u16();
	e->byte_0 = r.u8();
	e->byte_1 = r.u8();
	// Bits 0 and 5 are forced on whatever is drawn: 0x0100 becomes 0x0121.
	e->flags = uint16_t(r.u16() | 0x21);
	e->word_v121 = r.u16();
	e->word_v80 = r.u16();
	e->position = {r.rng.uniform(0.0f, shape.extent), r.rng.uniform(0.0f, 10.0f), r.rng.uniform(0.0f, shape.extent)};
	e->angle = {r.rng.uniform(-3.14f, 3.14f), r.rng.uniform(-3.14f, 3.14f), r.rng.uniform(-3.14f, 3.14f)};
	fill_state(r, *e);
	return e;
}

// The name must be in the table, since the search result is dereferenced directly. The view makes
// the comparison one of text, not of pointers.
const sample_entity_section& section_named(const char* name)
{
	const auto& sections = sample_entity_sections();
	return *std::find_if(sections.begin(), sections.end(),
		[&](const sample_entity_section& s) { return std::string_view(s.section) == name; });
}

} // namespace

xr_level_spawn make_sample_level_spawn(sample_rng& rng, const sample_level_spawn_shape& shape)
{
	filler r{rng};
	xr_level_spawn spawn;
	auto add = [&](const sample_entity_section& s) -> cse_abstract& {
		spawn.entities.push_back(make_object(r, s, shape));
		// The reference stays valid as the list grows, since the entity is held through a pointer.
		return *spawn.entities.back();
	};
	for (uint32_t k = 0; k < shape.graph_points; ++k) {
		auto& point = dynamic_cast<cse_alife_graph_point&>(add(section_named("graph_point")));
		// Set after the random fill, which would otherwise overwrite it.
		point.locations[0] = shape.location;
	}
	// At least 1 keeps the modulo below defined. Five breakables over three meshes use 0, 1, 2, 0,
	// 1.
	const uint32_t meshes = std::max(shape.breakable_meshes, 1u);
	for (uint32_t k = 0; k < shape.breakables; ++k) {
		cse_abstract& b = add(section_named("breakable_object"));
		const std::string mesh = "meshes\\brkbl#" + std::to_string(k % meshes);
		b.name = mesh + ".ogf";
		b.visual()->visual_name = mesh;
	}
	for (uint32_t k = 0; k < shape.ladders; ++k)
		add(section_named("climable_object")).name = "clmbl#" + std::to_string(k);
	for (uint32_t k = 0; k < shape.objects_per_section; ++k) {
		// Goes round the table once per requested object, so sections alternate instead of forming
		// runs. The three skipped sections have their own counts above.
		for (const sample_entity_section& s : sample_entity_sections()) {
			const std::string_view section = s.section;
			if (section != "graph_point" && section != "breakable_object" && section != "climable_object")
				add(s);
		}
	}
	return spawn;
}

void write_sample_level_spawn(xr_writer& w, sample_rng& rng, const sample_level_spawn_shape& shape)
{
	make_sample_level_spawn(rng, shape).save(w);
}

std::vector<sample_file> make_sample_breakable_meshes(const sample_level_spawn_shape& shape)
{
	std::vector<sample_file> files;
	for (uint32_t n = 0; n < shape.breakable_meshes; ++n) {
		// Must follow the naming of the breakables above, which refer to these files.
		const std::string name = "brkbl#" + std::to_string(n) + ".ogf";
		// Stand-in bytes: the merge copies meshes, it never reads them.
		const std::string bytes = "sample mesh " + name;
		files.push_back({"meshes\\" + name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
	}
	return files;
}
