/*
 * Turns class ids and section names into new objects. The five registering functions fill one list
 * on first use; it is sorted by class id, so later look-ups can bisect it. A section name is
 * resolved through the game configuration to a class text, then to a class id and a list entry,
 * whose create makes the object. Each configuration remembers the entry found for a section,
 * failures included.
 */
#include "entities/xr_entity_factory.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/xr_file_system.h"
#include "core/xr_ini_file.h"
#include "core/xr_log.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_class_id_twice = {"xr_entity_factory", 28};

// One character for each byte of the 64-bit id.
constexpr size_t k_clsid_length = 8;

std::vector<std::unique_ptr<factory_item_base>> build_registry()
{
	entity_registry registry;
	register_world_entities(registry);
	register_item_entities(registry);
	register_creature_entities(registry);
	register_zone_entities(registry);
	register_script_entities(registry);
	auto& items = registry.items;
	// find_factory_item bisects this order, and it puts equal ids side by side, so comparing
	// neighbours finds every duplicate.
	std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->clsid < b->clsid; });
	for (size_t i = 1; i < items.size(); ++i)
		check_at(items[i - 1]->clsid != items[i]->clsid, k_class_id_twice);
	// The name is a reference to a member, so a plain return would try to copy the unique_ptr
	// elements and not compile.
	return std::move(items);
}

struct section_name_hash {
	using is_transparent = void;
	// Together with std::equal_to<> this lets find take a string_view without building a string;
	// the standard gives both types the same hash for equal text.
	size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

} // namespace

uint64_t make_clsid(std::string_view text)
{
	uint64_t id = 0;
	for (size_t i = 0; i < k_clsid_length; ++i) {
		// The cast to uint8_t keeps a negative char from spreading its sign into the higher bytes.
		// "C_NIVA" gives 0x43 in the lowest byte and 0x20 in the top two.
		const uint8_t c = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
		id |= uint64_t(c) << (8 * i);
	}
	return id;
}

const std::vector<std::unique_ptr<factory_item_base>>& entity_factory_items()
{
	// A local static is built once even when several threads arrive together, and the entries then
	// stay put, so raw pointers to them can be kept.
	static const std::vector<std::unique_ptr<factory_item_base>> items = build_registry();
	return items;
}

const factory_item_base* find_factory_item(uint64_t clsid)
{
	const auto& items = entity_factory_items();
	auto it = std::lower_bound(items.begin(), items.end(), clsid,
		[](const std::unique_ptr<factory_item_base>& item, uint64_t id) { return item->clsid < id; });
	// The search gives the first entry not below the id, which may be a different class or the
	// end.
	return it != items.end() && (*it)->clsid == clsid ? it->get() : nullptr;
}

const char* entity_class_name(uint64_t clsid)
{
	const factory_item_base* item = find_factory_item(clsid);
	return item ? item->class_name : "unregistered";
}

std::unique_ptr<cse_abstract> create_entity_of_class(uint64_t clsid)
{
	const factory_item_base* item = find_factory_item(clsid);
	return item ? item->create() : nullptr;
}

// Level files hold thousands of objects of a few sections: each section's class is looked up once
// (null: the section can't be created), under a lock, as steps on several threads may share it.
struct entity_config::section_cache {
	std::mutex guard;
	// Read on the first look-up, as a level.spawn without objects needs no configuration.
	std::string system_ltx;
	ltx_file_opener open;
	xr_ini_file ini;
	std::unordered_map<std::string, const factory_item_base*, section_name_hash, std::equal_to<>> item_of_section;
};

entity_config::entity_config() : known_(std::make_unique<section_cache>()) {}

entity_config::entity_config(const std::string& config_folder, ltx_file_opener open) : entity_config()
{
	known_->system_ltx = xr_file_system::resolve_path(config_folder, "system.ltx");
	known_->open = std::move(open);
}

// Defined here because section_cache is incomplete in the header, where unique_ptr could not
// delete it.
entity_config::~entity_config() = default;

std::shared_ptr<const entity_config> entity_config::of_game(const xr_file_system& fs)
{
	const path_alias* alias = fs.find_alias("$game_config$");
	if (!alias)
		return std::make_shared<const entity_config>();
	return std::make_shared<const entity_config>(
		alias->path, [&fs](const std::string& path) { return fs.open_reader(path); });
}

std::unique_ptr<cse_abstract> entity_config::create_entity(std::string_view section_name) const
{
	const factory_item_base* item = nullptr;
	{
		// Covers the parse and the map, while the object itself is made after the lock is
		// released.
		const std::lock_guard<std::mutex> lock(known_->guard);
		if (known_->open) {
			known_->ini.parse_file(known_->system_ltx, known_->open);
			// An empty opener marks the configuration as read; a default-made one starts that way
			// and never parses.
			known_->open = nullptr;
		}
		auto& known = known_->item_of_section;
		if (auto it = known.find(section_name); it != known.end()) {
			item = it->second;
		} else {
			if (known_->ini.has_section(section_name))
				item = find_factory_item(make_clsid(known_->ini.get_value(section_name, "class")));
			// A null entry is stored too, so a failed section is not searched again. The key is
			// the name as spelled: another letter case gets its own entry.
			known.emplace(section_name, item);
		}
	}
	if (item)
		return item->create();
	// A string_view need not end in a zero, hence the explicit length.
	log_msg("can't create entity %.*s", int(section_name.size()), section_name.data());
	return nullptr;
}
