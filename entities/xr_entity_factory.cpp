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
	std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->clsid < b->clsid; });
	for (size_t i = 1; i < items.size(); ++i)
		check_at(items[i - 1]->clsid != items[i]->clsid, k_class_id_twice);
	return std::move(items);
}

struct section_name_hash {
	using is_transparent = void;
	size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct entity_config {
	bool loaded = false;
	xr_ini_file ini;
	// Level files hold thousands of objects of a few sections: each section's class is looked up
	// once (null: the section can't be created).
	std::unordered_map<std::string, const factory_item_base*, section_name_hash, std::equal_to<>> item_of_section;
};

entity_config& config()
{
	static entity_config c;
	return c;
}

const xr_ini_file& loaded_config()
{
	entity_config& c = config();
	if (!c.loaded) {
		c.loaded = true;
		// A missing alias or file, or a text that does not parse, leaves the configuration empty;
		// every look-up then reports the section it can't create.
		const xr_file_system& fs = xr_file_system::instance();
		if (const path_alias* alias = fs.find_alias("$game_config$"))
			c.ini.parse_file(xr_file_system::resolve_path(alias->path, "system.ltx"),
				[&fs](const std::string& path) { return fs.open_reader(path); });
	}
	return c.ini;
}

} // namespace

uint64_t make_clsid(std::string_view text)
{
	uint64_t id = 0;
	for (size_t i = 0; i < k_clsid_length; ++i) {
		const uint8_t c = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
		id |= uint64_t(c) << (8 * i);
	}
	return id;
}

const std::vector<std::unique_ptr<factory_item_base>>& entity_factory_items()
{
	static const std::vector<std::unique_ptr<factory_item_base>> items = build_registry();
	return items;
}

const factory_item_base* find_factory_item(uint64_t clsid)
{
	const auto& items = entity_factory_items();
	auto it = std::lower_bound(items.begin(), items.end(), clsid,
		[](const std::unique_ptr<factory_item_base>& item, uint64_t id) { return item->clsid < id; });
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

namespace {

const factory_item_base* find_section_item(std::string_view section_name)
{
	// The configuration is shared by whatever steps make entities, whichever threads they run on.
	static std::mutex guard;
	const std::lock_guard<std::mutex> lock(guard);
	const xr_ini_file& ini = loaded_config();
	auto& known = config().item_of_section;
	if (auto it = known.find(section_name); it != known.end())
		return it->second;
	const factory_item_base* item = nullptr;
	if (ini.has_section(section_name))
		item = find_factory_item(make_clsid(ini.get_value(section_name, "class")));
	known.emplace(section_name, item);
	return item;
}

} // namespace

std::unique_ptr<cse_abstract> create_entity(std::string_view section_name)
{
	if (const factory_item_base* item = find_section_item(section_name))
		return item->create();
	log_msg("can't create entity %.*s", int(section_name.size()), section_name.data());
	return nullptr;
}

void reset_entity_config()
{
	entity_config& c = config();
	c.loaded = false;
	c.ini.clear();
	c.item_of_section.clear();
}
