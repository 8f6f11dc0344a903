#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/xr_file_system.h"
#include "core/xr_packet.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "entities/xr_entity_factory.h"
#include "entities/xr_entity_world.h"
#include "entities/xr_level_spawn.h"
#include "tests/test_support.h"
#include "tools/sample_level_spawn.h"
#include "tools/sample_system_ltx.h"

namespace {

using bytes = std::vector<uint8_t>;

// The sample class configuration under $game_config$.
class level_spawn_test : public testing::Test {
protected:
	void SetUp() override
	{
		xr_file_system::instance().clear();
		write_text_file(root.path() / "config" / "system.ltx", make_sample_system_ltx());
		xr_file_system::instance().define_alias("$game_config$", root.str(), "config");
	}
	void TearDown() override
	{
		xr_file_system::instance().clear();
	}

	temp_folder root;
};

// Gives objects that differ only in their name and link, enough to follow which records were
// loaded and in what order.
std::unique_ptr<cse_alife_graph_point> graph_point(const std::string& name)
{
	auto point = std::make_unique<cse_alife_graph_point>();
	point->clsid = make_clsid("AI_GRAPH");
	point->section_name = "graph_point";
	point->name = name;
	point->version = k_entity_newest_version;
	point->link_point = name + "_link";
	return point;
}

bytes record_of(cse_abstract& e)
{
	xr_packet p;
	e.spawn_write(p);
	// Copies only the part that was written; the packet's buffer itself is larger.
	return {p.w_buf(), p.w_buf() + p.w_tell()};
}

bytes chunks(const std::vector<std::pair<uint32_t, bytes>>& records)
{
	// Ids are written as given, with gaps, in any order and with empty payloads, which the loading
	// tests rely on.
	xr_memory_writer w;
	for (const auto& [id, payload] : records)
		w.write_chunk(id, payload.data(), payload.size());
	return w.buffer();
}

std::vector<std::string> names(const xr_level_spawn& spawn)
{
	std::vector<std::string> n;
	for (const auto& e : spawn.entities)
		n.push_back(e->name);
	return n;
}

} // namespace

TEST_F(level_spawn_test, save_load_save_reproduces_bytes_for_sample_files)
{
	for (uint32_t seed : {1u, 2u, 3u}) {
		SCOPED_TRACE(seed);
		sample_rng rng(seed);
		sample_level_spawn_shape shape;
		shape.objects_per_section = seed;
		xr_memory_writer first;
		write_sample_level_spawn(first, rng, shape);
		// Dropped and short-read records are reported on stderr without stopping the load, so
		// silence proves that no record met either fate.
		testing::internal::CaptureStderr();
		xr_level_spawn spawn = loaded_from<xr_level_spawn>(first.buffer());
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		// Three of the sample sections have counts of their own in the shape; the others give seed
		// objects each.
		EXPECT_EQ(spawn.entities.size(), shape.graph_points + shape.breakables + shape.ladders +
			seed * (sample_entity_sections().size() - 3));
		EXPECT_EQ(saved_bytes(spawn), first.buffer());
	}
}

TEST_F(level_spawn_test, empty_file_has_no_objects_and_saves_no_chunks)
{
	xr_level_spawn spawn = loaded_from<xr_level_spawn>({});
	EXPECT_TRUE(spawn.entities.empty());
	EXPECT_TRUE(saved_bytes(spawn).empty());
}

TEST_F(level_spawn_test, loading_stops_at_first_missing_or_empty_id)
{
	const bytes a = record_of(*graph_point("a")), b = record_of(*graph_point("b")), c = record_of(*graph_point("c"));
	// Id 2 is missing, so "c" at id 3 is not reached, and saving leaves it out.
	xr_level_spawn gap = loaded_from<xr_level_spawn>(chunks({{0, a}, {1, b}, {3, c}}));
	EXPECT_EQ(names(gap), (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(saved_bytes(gap), chunks({{0, a}, {1, b}}));

	// An empty chunk ends the list just like a missing one, even though id 2 follows.
	EXPECT_EQ(names(loaded_from<xr_level_spawn>(chunks({{0, a}, {1, {}}, {2, c}}))), (std::vector<std::string>{"a"}));
	// Chunks out of order are found by id.
	EXPECT_EQ(names(loaded_from<xr_level_spawn>(chunks({{1, b}, {0, a}, {2, c}}))), (std::vector<std::string>{"a", "b", "c"}));
	EXPECT_EQ(names(loaded_from<xr_level_spawn>(chunks({{0, a}, {2, c}, {1, b}}))), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(level_spawn_test, record_of_unknown_section_is_dropped_with_message)
{
	auto stranger = graph_point("stranger");
	stranger->section_name = "no_such_section";
	const bytes file = chunks({{0, record_of(*graph_point("a"))}, {1, record_of(*stranger)}, {2, record_of(*graph_point("b"))}});
	testing::internal::CaptureStderr();
	xr_level_spawn spawn = loaded_from<xr_level_spawn>(file);
	// Unlike a missing id, an unknown section costs only its own record: id 2 is still loaded.
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't create entity no_such_section\n");
	EXPECT_EQ(names(spawn), (std::vector<std::string>{"a", "b"}));
}

TEST_F(level_spawn_test, record_read_short_is_reported_kept_and_saved_from_its_fields)
{
	bytes longer = record_of(*graph_point("gp"));
	const size_t exact = longer.size();
	// Three bytes that no field reads make the record longer than its contents. The message gives
	// the bytes read and then the record's size, and saving from the fields loses the extra three.
	longer.insert(longer.end(), {7, 7, 7});
	testing::internal::CaptureStderr();
	xr_level_spawn spawn = loaded_from<xr_level_spawn>(chunks({{0, longer}}));
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"reading gp (graph_point): " + std::to_string(exact) + " <> " + std::to_string(exact + 3) + "\n");
	ASSERT_EQ(spawn.entities.size(), 1u);
	EXPECT_EQ(saved_bytes(spawn), chunks({{0, bytes(longer.begin(), longer.begin() + ptrdiff_t(exact))}}));
}

TEST_F(level_spawn_test, bad_files_and_oversized_records_are_fatal)
{
	// The first byte of the record is part of its type, and the loader refuses this one.
	bytes type2 = record_of(*graph_point("a"));
	type2[0] = 2;
	const bytes too_long(xr_packet::k_capacity, 1);
	// Each character of the text adds one byte to the record, so n sets its size exactly. The cast
	// to a reference throws if the class id gives another kind of object.
	auto physic_with_text = [](size_t n) {
		auto e = create_entity_of_class(make_clsid("O_PHYSIC"));
		e->section_name = "physic_object";
		e->name = "crate";
		e->version = k_entity_newest_version;
		dynamic_cast<cse_alife_object_physic&>(*e).physic_text.assign(n, 'x');
		xr_level_spawn spawn;
		spawn.entities.push_back(std::move(e));
		return spawn;
	};
	// Size of the record with an empty text. Adding capacity minus base characters gives exactly
	// 4096 bytes, one more than a record may hold.
	const size_t base = record_of(*physic_with_text(0).entities[0]).size();
	struct bad_case {
		const char* name;
		std::function<void()> run;
		const char* fatal;
	};
	// The two write cases fail in different places: at exactly 4096 bytes the packet still takes
	// the data and the spawn code refuses it, while beyond that the packet itself stops. Where a
	// number follows the module name, the pattern fits one check and not just the module.
	const bad_case cases[] = {
		{"record type 2", [&] { loaded_from<xr_level_spawn>(chunks({{0, type2}})); }, "\\[bug\\] assertion failed at xr_level_spawn:25"},
		{"record of 4096 bytes", [&] { loaded_from<xr_level_spawn>(chunks({{0, too_long}})); }, "\\[bug\\] assertion failed at xr_packet:151"},
		{"record written at 4096 bytes", [&] { saved_bytes(physic_with_text(xr_packet::k_capacity - base)); },
			"level.spawn: object \"crate\" \\(physic_object\\) needs 4096 bytes; a record holds at most 4095\n"
			".*assertion failed at xr_level_spawn:"},
		{"record written past 4096 bytes", [&] { saved_bytes(physic_with_text(xr_packet::k_capacity)); },
			"would pass the 4096-byte record capacity\n.*assertion failed at xr_packet:120"},
	};
	for (const bad_case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_DEATH(c.run(), c.fatal);
	}
	// One byte less still loads back.
	xr_level_spawn largest = physic_with_text(xr_packet::k_capacity - 1 - base);
	const bytes file = saved_bytes(largest);
	// At 4095 bytes the record is the largest allowed, and it must pass both the writing and the
	// reading limit.
	EXPECT_EQ(saved_bytes(loaded_from<xr_level_spawn>(file)), file);
}
