/*
 * Fits the child's spawn objects to the merged level, then joins the two object lists. The process
 * step gathers its offsets first, the mesh count from the copied meshes and the ladder count and
 * location byte from the parent's objects, and then changes each child object by its section name.
 * The merge step moves the objects as they are, so the renumbering has to be done by then.
 */
#include "merge/merge_level_spawn.h"

#include <iterator>
#include <string>
#include <string_view>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_shift.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_world.h"
#include "entities/xr_level_spawn.h"
#include "merge/copy_meshes.h"
#include "merge/step_inputs.h"

namespace {

// Where a refused name has always been reported.
constexpr fatal_site k_refused_name_site{"merge_level_spawn", 28};
constexpr std::string_view k_graph_point = "graph_point";
constexpr std::string_view k_breakable = "breakable_object";
constexpr std::string_view k_climable = "climable_object";
// "meshes\brkbl#"
constexpr size_t k_breakable_prefix = 13;
// "clmbl#"
constexpr size_t k_climable_prefix = 6;
// Keeps leading_number far from overflow: four digits give 9999 at most.
constexpr size_t k_max_number_chars = 4;

// Logs which object is at fault before stopping; it doesn't return, so callers go on without a
// check.
[[noreturn]] void refuse_name(const cse_abstract& e, const char* problem, const char* text)
{
	log_msg("level.spawn: child object \"%s\" (%s): %s", e.name.c_str(), e.section_name.c_str(), problem);
	report_fatal_at(text, k_refused_name_site);
}

// The value of the leading decimal digits; none gives 0.
uint32_t leading_number(std::string_view digits)
{
	uint32_t n = 0;
	for (char c : digits) {
		if (c < '0' || c > '9')
			break;
		n = n * 10 + uint32_t(c - '0');
	}
	return n;
}

uint32_t renumbered(const cse_abstract& e, std::string_view number_part, uint32_t offset)
{
	// Reading stops at the first character that is no digit: with offset 30, "12" and "12ab" both
	// give 42, and an empty part gives 30.
	if (number_part.size() > k_max_number_chars)
		refuse_name(e, "the number part of the name is longer than four characters", k_assertion_failed);
	const uint32_t m = leading_number(number_part) + offset;
	if (m >= k_breakable_number_limit)
		refuse_name(e, ("the merged number " + std::to_string(m) + " has more than three digits").c_str(),
			k_unimplemented_code_path);
	return m;
}

void renumber_breakable(cse_abstract& e, uint32_t mesh_offset)
{
	// The search starts behind the prefix, so a dot inside it doesn't count, and a name no longer
	// than the prefix is refused. With offset 12, "meshes\brkbl#7.ogf" has its dot at 14 and
	// becomes "meshes\brkbl#19.ogf".
	const size_t dot = e.name.size() > k_breakable_prefix ? e.name.find('.', k_breakable_prefix) : std::string::npos;
	if (dot == std::string::npos)
		refuse_name(e, "the name has no extension after the mesh number", k_assertion_failed);
	// A view into the object's name, so the name may be replaced only after the number is read.
	const std::string_view number(e.name.data() + k_breakable_prefix, dot - k_breakable_prefix);
	std::string mesh = e.name.substr(0, k_breakable_prefix) + std::to_string(renumbered(e, number, mesh_offset));
	if (cse_visual* visual = e.visual())
		visual->visual_name = mesh;
	e.name = mesh + ".ogf";
}

void renumber_climable(cse_abstract& e, uint32_t ladder_offset)
{
	// A name of six characters or fewer has no number part; it counts as 0 and gets the ladder
	// offset itself.
	const std::string_view number =
		e.name.size() > k_climable_prefix ? std::string_view(e.name).substr(k_climable_prefix) : std::string_view();
	e.name = "clmbl#" + std::to_string(renumbered(e, number, ladder_offset));
}

} // namespace

void configure_load(xr_level_spawn& spawn, const xr_file_system& fs) { spawn.config = entity_config::of_game(fs); }

step_facts process(xr_level_spawn* parent, xr_level_spawn& child, const step_inputs& inputs)
{
	step_facts facts;
	const uint32_t mesh_offset = copy_breakable_meshes(inputs.files(), parent, child, facts);
	// Widened before adding, so the sum can't wrap at 32 bits.
	facts.meshes_copied = uint64_t(mesh_offset) + child.breakable_mesh_count;

	uint32_t ladders = 0;
	uint8_t location = 0;
	if (parent) {
		// A flag of its own, because 0 is also a valid location byte and can't stand for "not
		// found".
		bool location_found = false;
		for (const auto& e : parent->entities) {
			if (e->section_name == k_climable)
				++ladders;
			// An object of that section but another class has no location bytes to lend.
			if (!location_found && e->section_name == k_graph_point) {
				if (auto* point = dynamic_cast<const cse_alife_graph_point*>(e.get())) {
					location = point->locations[0];
					location_found = true;
				}
			}
		}
		parent->climable_count = ladders;
	}

	const vec3f shift = inputs.settings().shift;
	// Without a shift the positions are left as loaded, bit for bit; even adding zero would turn a
	// -0 into +0.
	const bool moves = !is_zero_shift(shift);
	for (auto& e : child.entities) {
		if (moves)
			e->position += shift;
		if (e->section_name == k_graph_point) {
			// An object of this section with another class keeps its data as it is.
			if (auto* point = dynamic_cast<cse_alife_graph_point*>(e.get()))
				point->locations[0] = location;
		} else if (e->section_name == k_breakable) {
			renumber_breakable(*e, mesh_offset);
		} else if (e->section_name == k_climable) {
			renumber_climable(*e, ladders);
		}
	}
	return facts;
}

void merge(xr_level_spawn& parent, xr_level_spawn& child)
{
	parent.entities.insert(parent.entities.end(), std::make_move_iterator(child.entities.begin()),
		std::make_move_iterator(child.entities.end()));
	// The moved-from pointers are still in the list; clearing it leaves no null entries behind.
	child.entities.clear();
}

std::string unclassed_spawn_warning(const xr_file_system& fs, const char* child_alias)
{
	// Without it no object of level.spawn can be classed, and every one is dropped.
	if (!fs.regular_file_present(child_alias, "level.spawn") || fs.regular_file_present("$game_config$", "system.ltx"))
		return {};
	return "no system.ltx (tried " + xr_platform::native_path(fs.path_in("$game_config$", "system.ltx")) +
		"): the objects of level.spawn cannot be classed and will be dropped";
}
