#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/xr_ini_file.h"
#include "entities/xr_entity.h"

class xr_file_system;

// The class id of a class text: its first 8 characters, padded with spaces to 8 bytes, read as a
// little-endian number (the first character is the lowest byte).
uint64_t make_clsid(std::string_view text);

class factory_item_base {
public:
	factory_item_base(uint64_t id, const char* name) : clsid(id), class_name(name) {}
	virtual ~factory_item_base() = default;
	// A new object whose clsid is this entry's.
	virtual std::unique_ptr<cse_abstract> create() const = 0;

	uint64_t clsid;
	const char* class_name;
};

template <class T> class factory_item final : public factory_item_base {
public:
	using factory_item_base::factory_item_base;
	std::unique_ptr<cse_abstract> create() const override
	{
		auto entity = std::make_unique<T>();
		entity->clsid = clsid;
		return entity;
	}
};

// How a class registers: the registering function of its group adds one entry per class, with
// every class id that creates it, e.g.
//     registry.add<cse_alife_car>("cse_alife_car", {"C_NIVA"});
// Each group lives in its own file and defines its function below; the factory calls all five once,
// sorts the entries by class id and refuses a class id registered twice.
class entity_registry {
public:
	template <class T> void add(const char* class_name, std::initializer_list<const char*> ids)
	{
		for (const char* id : ids)
			add_item(std::make_unique<factory_item<T>>(make_clsid(id), class_name));
	}
	void add_item(std::unique_ptr<factory_item_base> item) { items.push_back(std::move(item)); }

	std::vector<std::unique_ptr<factory_item_base>> items;
};

// World objects (entities/xr_entity_world.cpp).
void register_world_entities(entity_registry& registry);
// Items and weapons.
void register_item_entities(entity_registry& registry);
// Creatures.
void register_creature_entities(entity_registry& registry);
// Restrictors and zones.
void register_zone_entities(entity_registry& registry);
// Script-level classes (names beginning se_).
void register_script_entities(entity_registry& registry);

// Every entry, ascending by class id.
const std::vector<std::unique_ptr<factory_item_base>>& entity_factory_items();
// None when the class id is not registered.
const factory_item_base* find_factory_item(uint64_t clsid);
// "unregistered" when the class id is not registered.
const char* entity_class_name(uint64_t clsid);

// The class configuration of a game (its "system.ltx"): which class each section makes. A level.spawn
// is handed one before it loads; whoever loads it makes it from the game folders it was given.
class entity_config {
public:
	// Empty: every section is one it can't create.
	entity_config();
	// Read from the configuration folder's "system.ltx" through open, at the first look-up. A missing
	// file, or a text that does not parse, leaves the configuration empty.
	entity_config(const std::string& config_folder, ltx_file_opener open);
	// The configuration of the game folders of fs ($game_config$); empty without that alias. It reads
	// through fs, which must outlive it.
	static std::shared_ptr<const entity_config> of_game(const xr_file_system& fs);
	~entity_config();
	entity_config(const entity_config&) = delete;
	entity_config& operator=(const entity_config&) = delete;

	// The object for a section (matched in any letter case). None, after the message "can't create
	// entity %s", when the configuration lacks the section or its class is not registered; a section
	// without the key "class" is fatal. Safe from several threads at once.
	std::unique_ptr<cse_abstract> create_entity(std::string_view section_name) const;

private:
	struct section_cache;
	std::unique_ptr<section_cache> known_;
};

// The object for a class id, without the configuration; none when not registered.
std::unique_ptr<cse_abstract> create_entity_of_class(uint64_t clsid);
