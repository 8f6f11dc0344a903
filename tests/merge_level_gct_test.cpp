/*
 * Checks the merging of two level.gct tables, whose entries pair a graph vertex number with a
 * value. merge appends the child's entries to the parent's and raises their vertex numbers by the
 * parent's vertex count, so that both share one numbering. The in-memory tests inspect the parent
 * afterwards, while the last one runs the whole step on files, first with the child alone and then
 * with both levels.
 */
#include <gtest/gtest.h>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "merge/merge_level_gct.h"
#include "merge/merge_step.h"
#include "tests/level_test_bytes.h"
#include "tests/step_inputs_support.h"
#include "tests/test_support.h"
#include "tools/sample_level_gct.h"
#include "world/xr_level_gct.h"

namespace {

// Entry i names vertex i mod graph_vertices and carries tag + i.
xr_level_gct table(uint32_t nodes, uint32_t graph_vertices, float tag)
{
	xr_level_gct gct;
	gct.graph_vertex_count = graph_vertices;
	// The tag goes through uint32_t because converting a float directly to a byte is undefined
	// when the value does not fit; this way 1000 becomes 1000 % 256 = 232.
	gct.first_identifier.fill(uint8_t(uint32_t(tag)));
	gct.second_identifier.fill(uint8_t(uint32_t(tag) + 1));
	for (uint32_t i = 0; i < nodes; ++i)
		gct.entries.push_back({uint16_t(i % graph_vertices), tag + float(i)});
	return gct;
}

xr_level_gct load_gct(const std::string& file)
{
	xr_reader r(reinterpret_cast<const uint8_t*>(file.data()), file.size());
	xr_level_gct gct;
	gct.load(r);
	return gct;
}

} // namespace

TEST(merge_level_gct, merge_appends_child_entries_naming_vertices_behind_the_parents)
{
	xr_level_gct parent = table(100, 10, 1000);
	xr_level_gct child = table(50, 4, 2000);

	process(&parent, child, the_hand_offs.inputs());
	merge(parent, child);

	ASSERT_EQ(parent.entries.size(), 150u);
	EXPECT_EQ(parent.graph_vertex_count, 14u);
	EXPECT_EQ(parent.version, k_gct_version);
	// The identifiers stay the parent's; the child's first one would give 2000 % 256 = 208.
	EXPECT_EQ(parent.first_identifier[0], 1000 % 256);
	EXPECT_EQ(parent.second_identifier[15], 1001 % 256);
	for (uint32_t i = 0; i < 100; ++i) {
		EXPECT_EQ(parent.entries[i].graph_vertex, i % 10) << "parent entry " << i;
		EXPECT_EQ(parent.entries[i].value, 1000 + float(i)) << "parent entry " << i;
	}
	for (uint32_t i = 0; i < 50; ++i) {
		// Child numbers rise by the parent's 10 vertices, not by its 100 entries.
		EXPECT_EQ(parent.entries[100 + i].graph_vertex, 10 + i % 4) << "child entry " << i;
		EXPECT_EQ(parent.entries[100 + i].value, 2000 + float(i)) << "child entry " << i;
	}
	// The child's node 3 names its vertex 3, now vertex 13.
	EXPECT_EQ(parent.entries[103].graph_vertex, 13);
	EXPECT_TRUE(child.entries.empty());

	const std::vector<uint8_t> file = saved(parent);
	xr_reader r(file.data(), file.size());
	xr_level_gct reloaded;
	reloaded.load(r);
	EXPECT_EQ(saved(reloaded), file);
}

TEST(merge_level_gct, merge_refuses_graph_vertices_past_sixteen_bits)
{
	xr_level_gct parent = table(3, 65000, 1);
	// 65000 + 535 is exactly 65535, the largest count accepted. Entry 5 is the child's entry 2 and
	// names 65000 + 2.
	xr_level_gct child = table(3, 535, 2);
	merge(parent, child);
	EXPECT_EQ(parent.graph_vertex_count, 65535u);
	EXPECT_EQ(parent.entries[5].graph_vertex, 65002);

	// Fresh tables are needed, as the first merge changed its own. The refusal goes by the vertex
	// count, since the entries here name just vertices 0 to 2.
	xr_level_gct over = table(3, 65000, 1);
	xr_level_gct big_child = table(3, 536, 2);
	EXPECT_DEATH(merge(over, big_child),
		"level.gct: the merged graph would have 65536 vertices, more than the 65535 its entries can name");
}

TEST(merge_level_gct, step_writes_child_table_unchanged_when_parent_has_none)
{
	temp_folder root;
	use_level_folders(root.path());
	sample_rng rng(11);
	const std::vector<uint8_t> parent_file = bytes_of([&](xr_writer& w) { write_sample_level_gct(w, rng, {80, 12}); });
	const std::vector<uint8_t> child_file = bytes_of([&](xr_writer& w) { write_sample_level_gct(w, rng, {40, 6}); });
	const std::filesystem::path dest = root.path() / "d" / "level.gct";
	write_text_file(root.path() / "c" / "level.gct", std::string(child_file.begin(), child_file.end()));

	testing::internal::CaptureStderr();
	const step_report report = run_optional_step<xr_level_gct>("level.gct");
	EXPECT_EQ(report.result, step_result::merged);
	// The result is merged in this case too; the fate is what tells that the child was alone.
	EXPECT_EQ(report.fate, file_fate::child_alone);
	EXPECT_EQ(report.facts.warnings, 1u);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"level.gct\n...reading parent\n...reading child\n"
		"warning: only the child has level.gct; it is written alone, moved by the shift\n"
		"...process\n...merge\n...writing merged\n");
	EXPECT_EQ(read_whole_file(dest), std::string(child_file.begin(), child_file.end()));

	// The parent's file is held back until now, so that the first run finds none.
	write_text_file(root.path() / "p" / "level.gct", std::string(parent_file.begin(), parent_file.end()));
	EXPECT_EQ(run_optional_step<xr_level_gct>("level.gct").result, step_result::merged);
	const xr_level_gct merged = load_gct(read_whole_file(dest));
	const xr_level_gct child = load_gct(std::string(child_file.begin(), child_file.end()));
	ASSERT_EQ(merged.entries.size(), 120u);
	EXPECT_EQ(merged.graph_vertex_count, 18u);
	// The child's node 7 follows the parent's 80 entries, and its vertex number rises by the
	// parent's 12.
	EXPECT_EQ(merged.entries[80 + 7].graph_vertex, 12 + child.entries[7].graph_vertex);
}
