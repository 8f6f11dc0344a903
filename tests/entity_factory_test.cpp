/*
 * Checks the path from a section name to a game object: the text of a class id is packed into a
 * number, the registry finds the item of that number, and the item makes the object. The fixture
 * puts a small system.ltx into a temporary folder, points the $game_config$ alias at it and looks
 * sections up through one configuration object. That object reads its file at the first look-up
 * and keeps what it found, so the order of writing and looking up decides what a test sees.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/xr_file_system.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_world.h"
#include "tests/test_support.h"
#include "tools/sample_system_ltx.h"

namespace {

class entity_factory_test : public testing::Test {
protected:
	// The file system is one instance for the whole process, so an alias to another test's folder
	// would still be defined here without this.
	void SetUp() override { xr_file_system::instance().clear(); }
	void TearDown() override { xr_file_system::instance().clear(); }
	void use_config(const std::string& text)
	{
		write_text_file(root.path() / "config" / "system.ltx", text);
		xr_file_system::instance().define_alias("$game_config$", root.str(), "config");
	}
	// Through the configuration made at the first call, as a level.spawn's load makes its objects.
	std::string created_class(const std::string& section)
	{
		// Kept between calls, so further look-ups in a test go to the same object; a test that
		// wants the file read afresh resets config first.
		if (!config)
			config = entity_config::of_game(xr_file_system::instance());
		auto e = config->create_entity(section);
		// The name is looked up by the object's class id, not taken from its C++ type.
		return e ? entity_class_name(e->clsid) : "none";
	}

	temp_folder root;
	std::shared_ptr<const entity_config> config;
};

// Takes exactly eight characters and the closing zero. Going from the last character to the first
// leaves text[0] in the lowest byte: "AMMO    " gives 0x41 ('A') at the bottom and 0x20 (a space)
// at the top.
uint64_t bytes_of(const char (&text)[9])
{
	uint64_t v = 0;
	for (int i = 7; i >= 0; --i)
		v = v << 8 | uint8_t(text[i]);
	return v;
}

} // namespace

TEST(make_clsid, pads_with_spaces_and_keeps_eight_characters)
{
	EXPECT_EQ(make_clsid("AMMO"), bytes_of("AMMO    "));
	EXPECT_EQ(make_clsid(""), bytes_of("        "));
	EXPECT_EQ(make_clsid("AI_STL"), bytes_of("AI_STL  "));
	EXPECT_EQ(make_clsid("AI_STL_S"), bytes_of("AI_STL_S"));
	EXPECT_EQ(make_clsid("AI_STL_S2"), make_clsid("AI_STL_S"));
	EXPECT_EQ(make_clsid("A") & 0xff, uint64_t('A'));
}

TEST(entity_registry, holds_every_class_id_once_in_ascending_order)
{
	const auto& items = entity_factory_items();
	ASSERT_EQ(items.size(), 197u);
	std::set<std::string> classes;
	for (size_t i = 0; i < items.size(); ++i) {
		// A strict comparison of neighbours proves both the order and that no id occurs twice. The
		// order is by number, so the last character weighs most, not the first.
		if (i > 0) {
			EXPECT_LT(items[i - 1]->clsid, items[i]->clsid);
		}
		classes.insert(items[i]->class_name);
		auto e = items[i]->create();
		ASSERT_TRUE(e);
		EXPECT_EQ(e->clsid, items[i]->clsid);
		// The same pointer is expected, so the look-up has to hand out the list's own item and not
		// a copy.
		EXPECT_EQ(find_factory_item(items[i]->clsid), items[i].get());
	}
	// Fewer names than ids, as several ids may share one class.
	EXPECT_EQ(classes.size(), 70u);
	EXPECT_EQ(find_factory_item(make_clsid("NOTHING")), nullptr);
	EXPECT_STREQ(entity_class_name(make_clsid("NOTHING")), "unregistered");

	// A sample of ids and their classes, the world objects with their own types.
	const std::map<std::string, std::string> expected = {
		{"AI_GRAPH", "cse_alife_graph_point"}, {"O_DSTR_S", "cse_alife_object_physic"},
		{"SO_HLAMP", "cse_alife_object_hanging_lamp"}, {"W_STMGUN", "cse_alife_stationary_mgun"},
		{"AI_STL", "cse_alife_human_stalker"}, {"AI_STL_S", "se_stalker"}, {"Z_MINES", "se_zone_anom"},
		{"AF_CTA", "cse_alife_item_artefact"}, {"WP_ASHTG", "se_weapon_shotgun"}, {"SPC_RS_S", "se_restrictor"},
		{"ANOMFLD1", "se_anomaly_field"}, {"E_HLMET", "cse_alife_item_helmet"}, {"S_ACTOR", "se_actor"}};
	for (const auto& [id, name] : expected)
		EXPECT_STREQ(entity_class_name(make_clsid(id)), name.c_str()) << id;
	// The names above are only the registry's text; the casts check the type of the object really
	// made. The temporary owner lives until the end of the statement, so the raw pointer stays
	// valid for the cast.
	EXPECT_TRUE(dynamic_cast<cse_alife_graph_point*>(create_entity_of_class(make_clsid("AI_GRAPH")).get()));
	EXPECT_TRUE(dynamic_cast<cse_alife_stationary_mgun*>(create_entity_of_class(make_clsid("W_STMGUN")).get()));
	EXPECT_TRUE(dynamic_cast<cse_alife_ph_skeleton_object*>(create_entity_of_class(make_clsid("P_SKELET")).get()));
}

TEST_F(entity_factory_test, create_entity_looks_up_section_class_in_system_ltx)
{
	// The ladder section has no class of its own and must get O_CLMBL from its base.
	use_config("[stalker]\nclass = AI_STL\n[stalker_script]\nclass = AI_STL_S\n[long]\nclass = AI_STL_S9\n"
		"[prefix]\nclass = AI_STL_X\n[base]\nclass = O_CLMBL\n[ladder]:base\n[graph_point]\nclass = AI_GRAPH\n"
		"[unknown]\nclass = NOTHING\n");
	struct lookup_case {
		const char* section;
		const char* created;
	};
	const lookup_case cases[] = {
		{"stalker", "cse_alife_human_stalker"},
		{"stalker_script", "se_stalker"},
		// Only the first eight characters count.
		{"long", "se_stalker"},
		// Nine characters of which the first eight are not a registered id: a short id it starts
		// with does not match, as short ids are padded with spaces.
		{"prefix", "none"},
		{"ladder", "cse_alife_object_climable"},
		{"GRAPH_POINT", "cse_alife_graph_point"},
		{"Graph_Point", "cse_alife_graph_point"},
		{"unknown", "none"},
		{"missing", "none"},
	};
	for (const lookup_case& c : cases) {
		SCOPED_TRACE(c.section);
		// Captured anew for each case, so a message can be tied to its section: a failed look-up
		// prints one line with the name as it was asked for, a successful one prints nothing.
		testing::internal::CaptureStderr();
		EXPECT_EQ(created_class(c.section), c.created);
		const std::string messages = testing::internal::GetCapturedStderr();
		EXPECT_EQ(messages, std::string(c.created) == "none" ? "can't create entity " + std::string(c.section) + "\n" : "");
	}
}

TEST_F(entity_factory_test, sample_configuration_creates_every_sample_section)
{
	use_config(make_sample_system_ltx());
	const std::shared_ptr<const entity_config> sample = entity_config::of_game(xr_file_system::instance());
	for (const sample_entity_section& s : sample_entity_sections()) {
		SCOPED_TRACE(s.section);
		auto e = sample->create_entity(s.section);
		ASSERT_TRUE(e);
		EXPECT_EQ(e->clsid, make_clsid(s.class_id));
	}
}

TEST_F(entity_factory_test, missing_configuration_creates_nothing_and_is_read_once)
{
	testing::internal::CaptureStderr();
	// The folder is there, its system.ltx not yet.
	xr_file_system::instance().define_alias("$game_config$", root.str(), "config");
	EXPECT_EQ(created_class("graph_point"), "none");
	// Written after the first look-up: the configuration does not read it again.
	use_config("[graph_point]\nclass = AI_GRAPH\n");
	EXPECT_EQ(created_class("graph_point"), "none");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't create entity graph_point\ncan't create entity graph_point\n");
	// Dropping the object is what makes the next call build a new one, which finds the file
	// written meanwhile.
	config.reset();
	EXPECT_EQ(created_class("graph_point"), "cse_alife_graph_point");
}

TEST_F(entity_factory_test, configuration_without_game_folders_creates_nothing)
{
	// No alias is defined here, so $game_config$ leads nowhere; that must end as a failed look-up,
	// not as a fatal error.
	testing::internal::CaptureStderr();
	EXPECT_EQ(created_class("graph_point"), "none");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't create entity graph_point\n");
}

TEST_F(entity_factory_test, configuration_reads_its_file_at_the_first_look_up)
{
	xr_file_system::instance().define_alias("$game_config$", root.str(), "config");
	// Made while system.ltx does not exist yet. Were the file read here and not at the look-up,
	// the section written next would be missed.
	config = entity_config::of_game(xr_file_system::instance());
	use_config("[graph_point]\nclass = AI_GRAPH\n");
	EXPECT_EQ(created_class("graph_point"), "cse_alife_graph_point");
}

TEST_F(entity_factory_test, section_without_class_key_is_fatal)
{
	use_config("[graph_point]\nkind = AI_GRAPH\n");
	// The call runs in a child process, so config stays empty in this one. The pattern is a
	// regular expression, where the dot in "can.t" stands for the apostrophe.
	EXPECT_DEATH(created_class("graph_point"), "can.t find item class in section graph_point\n.*unexpected code path at xr_ini_file:");
}
