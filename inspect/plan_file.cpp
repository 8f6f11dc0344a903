/*
 * Turns a plan's LTX text into a checked read_plan before any level's own files are loaded.
 * read_plan_file turns away text that cannot be parsed, sorts the sections into [world] and
 * levels, and hands them to a plan_checker, which fills the plan and adds its messages to one
 * shared list. Checking goes on after most refusals, so the plan may be half filled and is fit for
 * use only when that list comes back empty. A level's index is the same in the section list,
 * world.levels, rules and place_rule::against, so these must stay in step.
 */
#include "inspect/plan_file.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/xr_file_system.h"
#include "core/xr_ini_file.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "merge/shift_option.h"
#include "terrastitch/preflight.h"
#include "world/xr_level_ai.h"

namespace {

// These two lists serve the messages only. The accepted keys are the comparisons in read_world and
// read_level, so a new key has to be added in both places.
constexpr const char* k_world_keys = "out, ai, remove_fake";
constexpr const char* k_level_keys = "place, gap, align_y, shift";

// Case does not count, so "Gap" and "gap" are one key and a rule may name [Castle] as castle.
bool same_name(std::string_view a, std::string_view b) { return xr_stricmp(a, b) == 0; }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The result is a view into the caller's text, valid only as long as that text is; a text of
// blanks alone comes back empty.
std::string_view trimmed(std::string_view text)
{
	while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
		text.remove_prefix(1);
	while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
		text.remove_suffix(1);
	return text;
}

// The words of a value split at blanks.
std::vector<std::string> words_of(std::string_view text)
{
	// "+x  of castle" gives three words: a run of blanks counts as one break, so no word is ever
	// empty.
	std::vector<std::string> words;
	size_t pos = 0;
	while (pos < text.size()) {
		const size_t start = text.find_first_not_of(" \t", pos);
		if (start == std::string_view::npos)
			break;
		// The last word has no blank after it; the npos found then is cut to the text's size,
		// which also ends the loop.
		const size_t end = std::min(text.find_first_of(" \t", start), text.size());
		words.emplace_back(text.substr(start, end - start));
		pos = end;
	}
	return words;
}

// A word of neither list, the empty one included, gives nullopt, so the caller can tell a wrong
// value from a plain off.
std::optional<bool> switch_value(std::string_view text)
{
	for (const char* on : {"on", "true", "yes", "1"})
		if (same_name(text, on))
			return true;
	for (const char* off : {"off", "false", "no", "0"})
		if (same_name(text, off))
			return false;
	return std::nullopt;
}

// The LTX parser stops the program at an item before any section; a plan is refused instead.
// Returns the line of the first such item, 0 when a section comes first.
unsigned item_before_sections(std::string_view text)
{
	unsigned line = 1;
	// The line number goes up in the loop's own step, so blank and comment lines are counted too
	// and the result matches what an editor shows.
	for (size_t start = 0; start < text.size(); ++line) {
		size_t end = text.find('\n', start);
		if (end == std::string_view::npos)
			end = text.size();
		std::string_view content = text.substr(start, end - start);
		// On a last line without a newline end is the text's size, so start passes it and the loop
		// stops.
		start = end + 1;
		// The carriage return counts as blank here; otherwise an empty line of a file with CRLF
		// ends would look like content.
		while (!content.empty() && (content.front() == ' ' || content.front() == '\t' || content.front() == '\r'))
			content.remove_prefix(1);
		if (content.starts_with('['))
			return 0;
		// A line that opens with some other character is passed over here and left for the parser
		// to judge.
		if (!content.empty() && !content.starts_with(';') && !content.starts_with("//") && is_ltx_name_char(content[0]))
			return line;
	}
	return 0;
}

// Collects one plan's refusals, each naming the plan and the line.
class plan_checker {
public:
	plan_checker(const std::string& path, std::vector<std::string>& refusals) : path_(path), refusals_(refusals) {}

	void refuse(unsigned line, const std::string& text)
	{
		refusals_.push_back(path_ + (line ? ":" + std::to_string(line) : std::string()) + ": " + text);
	}

	void read_world(const xr_ini_section& section, world_plan& world);
	void read_level(const std::vector<const xr_ini_section*>& levels, size_t index, read_plan& plan);

private:
	void check_folder(const xr_ini_section& section);
	std::optional<vec3f> read_shift(const std::string& where, const xr_ini_item& item);
	std::optional<place_rule> read_place(const std::vector<const xr_ini_section*>& levels, size_t index,
		const xr_ini_item& item);

	// Both are references to the caller's objects, which must outlive the checker; refusals land
	// directly in the list read_plan_file returns.
	const std::string& path_;
	std::vector<std::string>& refusals_;
};

void plan_checker::read_world(const xr_ini_section& section, world_plan& world)
{
	bool has_out = false;
	for (const xr_ini_item& item : section.items()) {
		const std::string where = "[world] " + item.key + " = " + quoted(item.value);
		if (same_name(item.key, "out")) {
			// Set even when the value is refused below, so a bad folder name is not reported a
			// second time as a missing key.
			has_out = true;
			world.out = item.value;
			// The value must be a single folder name: a separator, a colon or a dot name could
			// lead the merge's output to another place.
			if (item.value.empty() || item.value == "." || item.value == ".." ||
				item.value.find_first_of("/\\:") != std::string::npos)
				refuse(item.line, where + ": give the merged level's folder name, without '/', '\\' or ':'");
		} else if (same_name(item.key, "ai")) {
			// strtoul stops at the first character that is no digit and would read "8x" as 8, so
			// the text itself is tested as a number as well.
			const uint32_t version = uint32_t(std::strtoul(item.value.c_str(), nullptr, 10));
			if (!is_plain_number(item.value.c_str(), true) || !is_ai_output_version(version))
				refuse(item.line, where + ": give the level.ai version to write, " +
					std::to_string(k_ai_oldest_output_version) + " to " + std::to_string(k_ai_newest_version));
			world.ai_version = version;
		} else if (same_name(item.key, "remove_fake")) {
			const std::optional<bool> on = switch_value(item.value);
			if (!on)
				refuse(item.line, where + ": give on or off");
			world.remove_fake = on.value_or(false);
		} else {
			refuse(item.line, "[world] has no key " + quoted(item.key) + "; its keys are " + k_world_keys);
		}
	}
	if (!has_out)
		refuse(section.line(), "[world] has no out = <level folder>, the folder the merged level is written to");
}

void plan_checker::check_folder(const xr_ini_section& section)
{
	const std::string& name = section.name();
	if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") {
		refuse(section.line(), "[" + name + "]: a level is named by its folder under $game_levels$, without '/', '\\' or ':'");
		// Leaves before a path is built from the name, so a name such as ".." is never looked up
		// on disk.
		return;
	}
	const xr_file_system& fs = xr_file_system::instance();
	xr_platform::file_attributes attributes;
	const std::string folder = fs.path_in("$game_levels$", name);
	// A plain file of that name is refused just as a missing folder is.
	if (!xr_platform::get_attributes(folder, attributes) || !attributes.folder)
		refuse(section.line(), "[" + name + "]: no level folder " + xr_platform::native_path(folder) +
			closest_level_folders(fs, name));
}

std::optional<vec3f> plan_checker::read_shift(const std::string& where, const xr_ini_item& item)
{
	std::vector<std::string> parts;
	for (size_t start = 0;;) {
		const size_t comma = item.value.find(',', start);
		// Without a further comma the count is npos less start, which substr cuts to the rest of
		// the text. Empty pieces are kept: "1, 2," gives three parts, the last one empty.
		parts.emplace_back(trimmed(std::string_view(item.value).substr(start, comma - start)));
		if (comma == std::string::npos)
			break;
		start = comma + 1;
	}
	bool numbers = parts.size() == 3;
	for (const std::string& part : parts)
		numbers = numbers && is_plain_number(part.c_str(), false);
	if (!numbers) {
		refuse(item.line, where + ": give three numbers x, y, z (shift = 0, 0, -400)");
		return std::nullopt;
	}
	float value[3];
	for (int axis = 0; axis < 3; ++axis) {
		const char* names[3] = {"x", "y", "z"};
		// Each axis is checked under its own name, and the first one refused ends the reading, so
		// one shift gives at most one refusal.
		const std::string refusal = check_shift(names[axis], parts[size_t(axis)].c_str());
		if (!refusal.empty()) {
			refuse(item.line, where + ": " + refusal);
			return std::nullopt;
		}
		value[axis] = float(std::atof(parts[size_t(axis)].c_str()));
	}
	return vec3f{value[0], value[1], value[2]};
}

std::optional<place_rule> plan_checker::read_place(const std::vector<const xr_ini_section*>& levels, size_t index,
	const xr_ini_item& item)
{
	const std::string where = "[" + levels[index]->name() + "] place = " + quoted(item.value);
	const std::vector<std::string> words = words_of(item.value);
	// The word count is tested first, so words[0] here and words[1] below are read only when they
	// exist.
	const std::optional<map_side> side = words.size() == 3 ? parse_side(words[0]) : std::nullopt;
	if (!side || !same_name(words[1], "of")) {
		refuse(item.line, where + ": write place = <side> of <level>, the side +x, -x, +z or -z");
		return std::nullopt;
	}
	// The size of the list stands for "not found". The scan stops at the first level whose name
	// matches.
	size_t against = levels.size();
	for (size_t i = 0; i < levels.size() && against == levels.size(); ++i)
		if (same_name(levels[i]->name(), words[2]))
			against = i;
	const char* before = ": a level is placed against one placed before it, so no rule can wait on a later one";
	if (against == levels.size()) {
		refuse(item.line, where + ": " + words[2] + " is no level of this plan");
		return std::nullopt;
	}
	if (against == index) {
		refuse(item.line, where + ": it names the level itself" + before);
		return std::nullopt;
	}
	// With the two tests above this leaves only an earlier index, which resolve_plan relies on: it
	// goes through the levels once and needs the other level's shift settled. For the third level,
	// index 2, only 0 and 1 pass.
	if (against > index) {
		refuse(item.line, where + ": " + levels[against]->name() + " comes later in the plan (line " +
			std::to_string(levels[against]->line()) + ")" + before);
		return std::nullopt;
	}
	// Gap and height keep their defaults, one cell and automatic, until read_level finds keys for
	// them.
	place_rule rule;
	rule.side = *side;
	rule.against = against;
	rule.line = item.line;
	return rule;
}

// Writes to plan.world.levels[index] and plan.rules[index], so both vectors must have their full
// size before the first call.
void plan_checker::read_level(const std::vector<const xr_ini_section*>& levels, size_t index, read_plan& plan)
{
	const xr_ini_section& section = *levels[index];
	const std::string& name = section.name();
	check_folder(section);
	const xr_ini_item *place = nullptr, *shift = nullptr, *gap = nullptr, *align_y = nullptr;
	// A local copy that the four pointers point into, so they hold until the method returns. Were
	// a key listed twice, the later item would be the one kept.
	const std::vector<xr_ini_item> items = section.items();
	for (const xr_ini_item& item : items) {
		if (same_name(item.key, "place"))
			place = &item;
		else if (same_name(item.key, "shift"))
			shift = &item;
		else if (same_name(item.key, "gap"))
			gap = &item;
		else if (same_name(item.key, "align_y"))
			align_y = &item;
		else
			refuse(item.line, "[" + name + "] has no key " + quoted(item.key) + "; a level's keys are " + k_level_keys);
	}
	planned_level& level = plan.world.levels[index];
	// The root keeps the zero shift it was entered with and has no rule; the other levels' shifts
	// are counted from it.
	if (index == 0) {
		for (const xr_ini_item* item : {place, shift, gap, align_y})
			if (item)
				refuse(item->line, "[" + name + "] " + item->key + ": the first level is the root, which stays where "
					"it is; it takes no place, gap, align_y or shift");
		return;
	}
	if (place && shift) {
		refuse(shift->line, "[" + name + "] gives both place (line " + std::to_string(place->line) + ") and shift: give one");
		return;
	}
	if (!place && !shift) {
		refuse(section.line(), "[" + name + "] gives neither place = <side> of <level> nor shift = x, y, z");
		return;
	}
	// An explicit shift leaves the level's rule empty, which is how resolve_plan knows to keep the
	// shift as it stands.
	if (shift) {
		for (const xr_ini_item* item : {gap, align_y})
			if (item)
				refuse(item->line, "[" + name + "] " + item->key + " goes with place, not with shift");
		if (auto value = read_shift("[" + name + "] shift = " + quoted(shift->value), *shift))
			level.shift = *value;
		return;
	}
	// The rule may be empty after a refusal, yet gap and align_y are still checked, so their
	// mistakes show up in the same run.
	std::optional<place_rule> rule = read_place(levels, index, *place);
	if (gap) {
		char* end = nullptr;
		const unsigned long cells = std::strtoul(gap->value.c_str(), &end, 10);
		// strtoul accepts a minus sign and wraps the result into the unsigned range, so the sign
		// is tested apart from the limits.
		if (!is_plain_number(gap->value.c_str(), true) || gap->value[0] == '-' || cells == 0 || cells > k_max_gap_cells)
			refuse(gap->line, "[" + name + "] gap = " + quoted(gap->value) + ": give a whole number of cells from 1 to " +
				std::to_string(k_max_gap_cells));
		else if (rule)
			rule->gap_cells = uint32_t(cells);
	}
	if (align_y) {
		const std::string& value = align_y->value;
		const std::optional<place_height> height = same_name(value, "auto") ? std::optional(place_height::automatic)
			: same_name(value, "on")                                        ? std::optional(place_height::aligned)
			: same_name(value, "off")                                       ? std::optional(place_height::given)
																			: std::nullopt;
		if (!height)
			refuse(align_y->line, "[" + name + "] align_y = " + quoted(value) + ": give auto, on or off");
		else if (rule)
			rule->height = *height;
	}
	plan.rules[index] = rule;
}

} // namespace

std::vector<std::string> read_plan_file(const std::string& path, read_plan& plan)
{
	std::vector<std::string> refusals;
	plan_checker check(path, refusals);
	// Clears what an earlier read may have left, since the levels are appended further down.
	plan = read_plan{};
	plan.path = path;
	std::string error;
	const std::unique_ptr<xr_reader> reader = xr_file_system::instance().try_open_reader(path, error);
	if (!reader) {
		check.refuse(0, error.empty() ? "can't read the plan: there is no such file" : error);
		return refusals;
	}
	const char* text = reinterpret_cast<const char*>(reader->data());
	const char* text_end = text + reader->size();
	// The byte order mark is stepped over for the check below only, as it would hide a '[' at the
	// very start; the parser is given the text from its first byte.
	const char* start = skip_byte_order_mark(text, text_end);
	if (const unsigned line = item_before_sections(std::string_view(start, size_t(text_end - start)))) {
		check.refuse(line, "an item before the first section; a plan is made of sections: [world], then the levels");
		return refusals;
	}
	// The section pointers gathered below belong to this object, so it has to stay alive until the
	// last check is done.
	xr_ini_file ini;
	if (!ini.parse(text, text_end, path)) {
		check.refuse(0, "the plan does not read as an LTX file (the line above says where)");
		return refusals;
	}

	const xr_ini_section* world = nullptr;
	std::vector<const xr_ini_section*> levels;
	// Text order carries meaning: the first section that is not [world] becomes the root, and
	// rules may look only backwards.
	for (const xr_ini_section* section : ini.sections_in_text_order()) {
		if (same_name(section->name(), k_plan_world_section))
			world = section;
		else
			levels.push_back(section);
	}
	if (world)
		check.read_world(*world, plan.world);
	else
		check.refuse(0, "no [world] section, which names the merged level's folder (out = <level folder>)");
	if (levels.size() < 2)
		check.refuse(0, "the plan names " + std::to_string(levels.size()) +
			(levels.size() == 1 ? " level" : " levels") + "; a world is made of two or more, the first the root");
	// Every level is entered before the first one is checked, because read_level reaches its entry
	// by index.
	for (const xr_ini_section* level : levels)
		plan.world.levels.push_back({level->name(), {0, 0, 0}, level->line()});
	plan.rules.resize(levels.size());
	for (size_t i = 0; i < levels.size(); ++i)
		check.read_level(levels, i, plan);
	// Without a [world] section there is no out to compare with. The comparison ignores case, so
	// out = Castle clashes with [castle].
	for (const xr_ini_section* level : levels)
		if (world && same_name(level->name(), plan.world.out))
			check.refuse(level->line(), "[" + level->name() + "] is the plan's out as well; the merge would replace "
				"that level's folder");
	return refusals;
}
