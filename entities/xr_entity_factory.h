#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "entities/xr_entity.h"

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

// The object for a section of the class configuration ($game_config$ + "system.ltx", loaded on the
// first call). None, after the message "can't create entity %s", when the configuration lacks the
// section (matched in any letter case) or its class is not registered; a section without the key
// "class" is fatal.
std::unique_ptr<cse_abstract> create_entity(std::string_view section_name);
// The object for a class id, without the configuration; none when not registered.
std::unique_ptr<cse_abstract> create_entity_of_class(uint64_t clsid);
// Forgets the loaded configuration, so the next create_entity loads it again.
void reset_entity_config();
