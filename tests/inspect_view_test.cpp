#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "inspect/view_ground.h"
#include "inspect/view_page.h"
#include "tests/inspect_test_support.h"
#include "tests/test_support.h"
#include "world/xr_cform.h"
#include "world/xr_level_ai.h"

namespace {

// A square of two faces from (x0, z0) to (x1, z1) at height y.
void add_square(xr_cform& form, float x0, float z0, float x1, float z1, float y)
{
	const uint32_t first = uint32_t(form.vertices.size());
	for (const auto& [x, z] : {std::pair{x0, z0}, std::pair{x1, z0}, std::pair{x1, z1}, std::pair{x0, z1}})
		form.vertices.push_back({{x, y, z}});
	cform_face a, b;
	a.v[0] = first, a.v[1] = first + 1, a.v[2] = first + 2;
	b.v[0] = first, b.v[1] = first + 2, b.v[2] = first + 3;
	form.faces.push_back(a);
	form.faces.push_back(b);
}

size_t filled(const std::vector<uint8_t>& values)
{
	size_t n = 0;
	for (uint8_t v : values)
		n += v != 0;
	return n;
}

TEST(view_ground, cells_where_ground_meets_ground_or_a_wall_of_the_other_level_overlap)
{
	// Parent ground 10 by 10 at height 0 with a wall 30 high along z = 2 from x = 2 to 8; the child's
	// ground 10 by 10 moved 5 along x, at a height per case: within 2 of the parent's ground, the
	// 50 cells both cover overlap; higher, only the 4 where the wall stands in the child's ground
	// (x 5 to 8); above the wall's top, none.
	struct overlap_case {
		float child_height;
		size_t overlap;
	};
	for (const overlap_case& c : {overlap_case{1.0f, 50}, overlap_case{1.9f, 50}, overlap_case{6.0f, 4},
			 overlap_case{31.5f, 4}, overlap_case{40.0f, 0}}) {
		xr_cform parent, child;
		add_square(parent, 0, 0, 10, 10, 0);
		add_square(child, 0, 0, 10, 10, c.child_height);
		// The wall: seen from above it is no ground, but the cells along it hold its heights.
		parent.vertices.push_back({{2, 0, 2}});
		parent.vertices.push_back({{8, 0, 2}});
		parent.vertices.push_back({{8, 30, 2}});
		cform_face wall;
		wall.v[0] = 4, wall.v[1] = 5, wall.v[2] = 6;
		parent.faces.push_back(wall);
		const view_ground_input levels[2] = {{&parent, 0, parent.faces.size(), {}}, {&child, 0, 2, {5, 0, 0}}};
		const ground_rasters g = rasterize_ground(levels, 1.0, std::nullopt);
		EXPECT_EQ(g.overlap_cells, c.overlap) << c.child_height;
		// A cell a side: 100 cells each, the parent's heights all the lowest value though the wall stands 30 high.
		EXPECT_EQ(filled(g.level[0].heights), 100u);
		EXPECT_EQ(filled(g.level[1].heights), 100u);
		EXPECT_EQ(g.level[0].heights.size(), 100u);
		EXPECT_EQ(g.level[1].x0 - g.level[0].x0, 5);
		for (uint8_t h : g.level[0].heights)
			EXPECT_LE(h, 1);
		ASSERT_TRUE(g.level[0].has_walls);
		EXPECT_FALSE(g.level[1].has_walls);
		EXPECT_EQ(filled(g.level[0].wall_high), 7u);
		EXPECT_EQ(g.level[0].at(g.level[0].wall_low, 5, 2), 1);
		EXPECT_EQ(g.level[0].at(g.level[0].wall_high, 5, 3), 0);
		if (c.overlap) {
			ASSERT_TRUE(g.has_overlap);
			EXPECT_GE(g.first_overlap.x, 5.0f);
			EXPECT_LE(g.first_overlap.x, 10.0f);
		}
	}
}

TEST(view_ground, the_cell_grows_with_the_area_and_with_faces_spanning_many_cells)
{
	xr_cform parent, child;
	add_square(parent, 0, 0, 10'000, 10'000, 0);
	const view_ground_input levels[2] = {{&parent, 0, 2, {}}, {&child, 0, 0, {}}};
	const ground_rasters g = rasterize_ground(levels, 0.7, std::nullopt);
	EXPECT_LE(double(g.level[0].heights.size()), k_ground_raster_cells * 1.01);
	EXPECT_EQ(filled(g.level[0].heights), g.level[0].heights.size());
	EXPECT_TRUE(g.level[1].heights.empty());

	// Many faces over the same large square: the raster coarsens so the faces' cells stay within the visits.
	for (int i = 0; i < 400; ++i)
		add_square(parent, 0, 0, 10'000, 10'000, float(i));
	const view_ground_input many[2] = {{&parent, 0, parent.faces.size(), {}}, {&child, 0, 0, {}}};
	const ground_rasters coarse = rasterize_ground(many, 0.7, std::nullopt);
	EXPECT_LE(double(coarse.level[0].heights.size()) * double(parent.faces.size()), k_ground_raster_visits * 1.05);
	// The highest face is the ground seen from above.
	EXPECT_EQ(coarse.level[0].heights.front(), k_ground_top_value);

	// Within an area, only the area's cells are drawn.
	bbox3f area{{100, 0, 100}, {200, 0, 150}};
	const ground_rasters clipped = rasterize_ground(levels, 1.0, area);
	EXPECT_EQ(clipped.level[0].width, 100u);
	EXPECT_EQ(clipped.level[0].depth, 50u);
}

// Four nodes along x (cell 1) at heights 0..3, the first two the parent's.
xr_level_ai four_nodes()
{
	xr_level_ai ai;
	ai.cell_size = 1.0f;
	ai.box = {{0, 0, 0}, {3, 3, 0}};
	ai.height_range = 3.0f;
	ai.update_row_length();
	for (uint32_t i = 0; i < 4; ++i) {
		xr_ai_node& node = ai.nodes.emplace_back();
		node.clear_links();
		node.packed_position = i * ai.row_length;
		node.height = uint16_t(i * 65535 / 3);
	}
	return ai;
}

TEST(view_page, a_check_jumps_to_the_record_its_detail_names_first)
{
	const xr_level_ai ai = four_nodes();
	xr_cform form;
	add_square(form, 0, 0, 3, 3, 2);
	view_scene scene;
	scene.ai = &ai;
	scene.parent_nodes = 2;
	scene.ground[0] = {&form, 0, 1, {}};
	scene.ground[1] = {&form, 1, 2, {10, 0, 0}};
	scene.objects = {{"a", "k", {1, 2, 3}}, {"b", "k", {4, 5, 6}}};
	scene.child_objects_from = 1;
	struct jump_case {
		const char* detail;
		int level;
		std::optional<vec3f> at;
	};
	const jump_case cases[] = {
		{"node 1 link 2: node 9; level.ai has 4 nodes", -1, vec3f{1, 0, 0}},
		{"node 1 link 2: node 9; level.ai has 4 nodes", 1, vec3f{3, 0, 0}},
		{"level.gct has 3 nodes, level.ai 4: entry 3 has no node", -1, vec3f{3, 0, 0}},
		{"object 0 \"b\": no file b in the level folder", 1, vec3f{4, 5, 6}},
		{"sector 3: root visual 7; level has 2 visuals", -1, std::nullopt},
		{"2 nodes, no record", -1, std::nullopt},
	};
	for (const jump_case& c : cases) {
		const std::optional<vec3f> at = check_location(scene, c.detail, c.level);
		ASSERT_EQ(at.has_value(), c.at.has_value()) << c.detail;
		if (!at)
			continue;
		// Heights of nodes are stored in steps; a hundredth is close enough to say where.
		EXPECT_NEAR(at->x, c.at->x, 0.01) << c.detail;
		EXPECT_NEAR(at->z, c.at->z, 0.01) << c.detail;
	}
	// Face 1 is the second of the square, the child's here, moved by its shift: corners (0,0) (3,3) (0,3).
	const std::optional<vec3f> face = check_location(scene, "face 1 corner 2", -1);
	ASSERT_TRUE(face);
	EXPECT_NEAR(face->x, 11.0, 1e-4);
	EXPECT_NEAR(face->z, 2.0, 1e-4);
}

TEST(view_page, the_page_is_self_contained_with_its_data_embedded)
{
	const xr_level_ai ai = four_nodes();
	view_scene scene;
	scene.title = "a </script> title";
	scene.ai = &ai;
	scene.parent_nodes = 4;
	scene.objects = {{"</script><b>", "k", {0, 0, 0}}};
	const view_page page = render_view_page(scene);
	const std::string& html = page.html;
	EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
	EXPECT_EQ(html.find("<!--view-data-->"), std::string::npos);
	for (const char* outside : {"http:", "https:", "<link", " src=", "@import", "url("})
		EXPECT_EQ(html.find(outside), std::string::npos) << outside;
	EXPECT_NE(html.find("id=\"view-meta\""), std::string::npos);
	EXPECT_NE(html.find("id=\"array-node-heights\" data-type=\"u16\""), std::string::npos);
	// Names cannot end the data's script element early.
	EXPECT_EQ(html.find("</script><b>"), std::string::npos);
	EXPECT_EQ(page.counts.nodes, 4u);
	EXPECT_EQ(page.counts.objects, 1u);
}

// ---- in a real browser ----

// The page's body attributes after it loaded in headless Chromium: data-nodes="..." and so on.
using body_data = std::map<std::string, std::string>;

// Skipped where no browser is installed, unless TERRASTITCH_REQUIRE_BROWSER is set (make test-view).
bool browser_missing(std::string& why)
{
#ifdef _WIN32
	why = "the browser tests run on the build machine, not under Windows";
	return true;
#else
	if (std::system("command -v chromium >/dev/null 2>&1") == 0)
		return false;
	why = "chromium is not installed (make test-view installs it)";
	return std::getenv("TERRASTITCH_REQUIRE_BROWSER") == nullptr;
#endif
}

#define SKIP_WITHOUT_BROWSER()                                                                                         \
	do {                                                                                                               \
		std::string why;                                                                                               \
		if (browser_missing(why))                                                                                      \
			GTEST_SKIP() << why;                                                                                       \
	} while (0)

// Loads the page from disk in headless Chromium and returns the body's data attributes; a
// screenshot is taken too when a path is given.
body_data load_in_browser(const std::filesystem::path& page, const std::filesystem::path& screenshot = {})
{
	body_data data;
#ifndef _WIN32
	temp_folder profile;
	std::string flags = "--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
						"--disable-component-update --disable-sync --virtual-time-budget=20000 --window-size=1400,900 "
						"--user-data-dir=" + shell_quote(profile.str());
	// The browser's sandbox refuses to start as root; anyone else keeps it.
	if (geteuid() == 0)
		flags += " --no-sandbox";
	const std::string url = shell_quote("file://" + std::filesystem::absolute(page).string());
	const std::filesystem::path dom = profile.path() / "dom.html";
	std::string command = "timeout 300 chromium " + flags + " --dump-dom " + url + " >" + shell_quote(dom.string()) +
		" 2>/dev/null";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	if (!screenshot.empty()) {
		command = "timeout 300 chromium " + flags + " --screenshot=" + shell_quote(screenshot.string()) + " " + url +
			" >/dev/null 2>&1";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	}
	const std::string text = read_whole_file(dom);
	const size_t body = text.find("<body");
	if (body == std::string::npos)
		return data;
	const std::string tag = text.substr(body, text.find('>', body) - body);
	for (size_t at = tag.find(" data-"); at != std::string::npos; at = tag.find(" data-", at + 1)) {
		const size_t equals = tag.find("=\"", at), end = tag.find('"', equals + 2);
		data[tag.substr(at + 6, equals - at - 6)] = tag.substr(equals + 2, end - equals - 2);
	}
	const size_t errors = text.find("<pre id=\"errors\">");
	if (errors != std::string::npos)
		data["error-text"] = text.substr(errors, text.find("</pre>", errors) - errors);
#else
	(void)page;
	(void)screenshot;
#endif
	return data;
}

// Put into a copy of a page before its closing body tag: a user's pointer, wheel, keys, search,
// measure and check clicks, one after another a frame apart, then what the page showed for them
// in body attributes. An error thrown by any handler lands in data-errors.
constexpr const char* k_exercise = R"(<script>
(function () {
  const canvas = document.getElementById('map'), body = document.body;
  const rect = canvas.getBoundingClientRect();
  const at = (x, y) => ({ clientX: rect.left + x, clientY: rect.top + y, bubbles: true, buttons: 0 });
  const centre = [canvas.clientWidth / 2, canvas.clientHeight / 2];
  const key = k => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
  const steps = [
    () => key('s'),
    () => canvas.dispatchEvent(new MouseEvent('mousemove', at(centre[0], centre[1]))),
    () => body.setAttribute('data-tip', document.getElementById('tip').textContent),
    () => canvas.dispatchEvent(new WheelEvent('wheel', Object.assign(at(centre[0], centre[1]), { deltaY: 300 }))),
    () => { canvas.dispatchEvent(new MouseEvent('mousedown', at(100, 100)));
            canvas.dispatchEvent(new MouseEvent('mousemove', Object.assign(at(160, 130), { buttons: 1 })));
            window.dispatchEvent(new MouseEvent('mouseup', at(160, 130))); },
    () => { key('+'); key('ArrowLeft'); key('ArrowUp'); key('-'); key('0'); },
    () => { key('m');
            for (const p of [[50, 50], [250, 50]]) {
              canvas.dispatchEvent(new MouseEvent('mousedown', at(p[0], p[1])));
              window.dispatchEvent(new MouseEvent('mouseup', at(p[0], p[1])));
            } },
    () => body.setAttribute('data-readout', document.getElementById('readout').textContent),
    () => { const search = document.getElementById('search');
            search.value = SEARCH; search.dispatchEvent(new Event('input'));
            body.setAttribute('data-results', String(document.getElementById('results').children.length));
            const first = document.getElementById('results').firstChild;
            if (first) first.click(); },
    () => { for (const box of document.querySelectorAll('#layers input')) box.click(); },
    () => { for (const box of document.querySelectorAll('#layers input')) box.click();
            const jump = document.querySelector('#checks li.jump');
            if (jump) jump.click(); },
    () => body.setAttribute('data-exercised', '1')
  ];
  let step = 0;
  // Timers, which the browser's virtual time runs before it reads the page; each step's redraw
  // comes in the frame between.
  const next = () => { steps[step++](); if (step < steps.length) setTimeout(next, 50); };
  setTimeout(next, 50);
})();
</script>
)";

// A headless page is never shown, so its animation frames never come: they come on a timer here.
constexpr const char* k_frames_on_timer =
	"<script>window.requestAnimationFrame = f => setTimeout(() => f(performance.now()), 16);</script>\n";

// A copy of the page beside it with the exercise put in, searching for the text.
std::filesystem::path exercised_copy(const std::filesystem::path& page, const std::string& search)
{
	std::string html = read_whole_file(page), script = k_exercise;
	script.replace(script.find("SEARCH"), 6, "'" + search + "'");
	html.insert(html.rfind("</body>"), script);
	html.insert(html.find('>', html.find("<body")) + 1, k_frames_on_timer);
	const std::filesystem::path copy = page.parent_path() / ("exercised_" + page.filename().string());
	write_text_file(copy, html);
	return copy;
}

size_t number_of(const body_data& data, const std::string& key)
{
	auto found = data.find(key);
	EXPECT_NE(found, data.end()) << key;
	return found == data.end() ? SIZE_MAX : size_t(std::strtoull(found->second.c_str(), nullptr, 10));
}

// "..., 12 overlap cells" of the command's line.
size_t overlap_of(const std::string& out)
{
	const size_t at = out.find(" overlap cells");
	EXPECT_NE(at, std::string::npos) << out;
	const size_t start = out.rfind(' ', at - 1) + 1;
	return size_t(std::strtoull(out.c_str() + start, nullptr, 10));
}

class view_game : public ::testing::Test {
protected:
	void generate(const std::string& level, uint32_t seed, uint32_t size)
	{
		tool_run run = run_tool(TERRASTITCH_GENERATOR, game.path(),
			{game.str(), level, std::to_string(seed), std::to_string(size)});
		ASSERT_EQ(run.exit_status, 0) << run.err;
	}
	void merge(const std::string& shift_x, const std::string& shift_y = "0")
	{
		tool_run run = run_terrastitch(game.path(), {"-parent", "p", "-child", "c", "-x", shift_x, "-y", shift_y, "-z", "0",
			"-out", "m", "-remove_fake"});
		ASSERT_EQ(run.exit_status, 0) << run.err;
	}
	json_value inspect_json(const std::vector<std::string>& args, int expected_status = 0)
	{
		tool_run run = run_terrastitch_inspect(game.path(), args);
		EXPECT_EQ(run.exit_status, expected_status) << run.out << run.err;
		json_value doc;
		EXPECT_TRUE(parse_json(run.out, doc)) << run.out;
		return doc;
	}
	// The merged level's page, and the overlap the command reported.
	size_t write_view(const std::string& page)
	{
		tool_run run = run_terrastitch_inspect(game.path(), {"view", "m", "--parent", "p", "-o", page});
		EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
		EXPECT_NE(run.out.find("view written to " + page), std::string::npos) << run.out;
		return overlap_of(run.out);
	}
	// What the page drew against the inspector's own reports on the merged level: the map's nodes and
	// links, the seam's pairs, the spawn file's objects.
	void expect_inspector_counts(const body_data& drawn, int seam_status = 0)
	{
		const json_value report = inspect_json({"m", "--json", "--map", "m.svg", "--parent", "p"});
		const json_value& map = report["map"];
		EXPECT_EQ(number_of(drawn, "parent-nodes"), size_t(map["parent_nodes"].number));
		EXPECT_EQ(number_of(drawn, "child-nodes"), size_t(map["child_nodes"].number));
		EXPECT_EQ(number_of(drawn, "parent-links"), size_t(map["parent_links"].number));
		EXPECT_EQ(number_of(drawn, "child-links"), size_t(map["child_links"].number));
		EXPECT_EQ(number_of(drawn, "stitch-links"), size_t(map["stitch_links"].number));
		const auto& files = report["files"].items;
		const auto spawn = std::find_if(files.begin(), files.end(), [](const json_value& f) { return f["file"].text == "level.spawn"; });
		ASSERT_NE(spawn, files.end());
		EXPECT_EQ(number_of(drawn, "objects"), size_t((*spawn)["counts"]["objects"].number));
		EXPECT_EQ(number_of(drawn, "checks"), report["checks"].items.size());
		const json_value seam = inspect_json({"seam", "m", "--parent", "p", "--json"}, seam_status);
		EXPECT_EQ(number_of(drawn, "seam-pairs"), size_t(seam["pairs"].number));
		EXPECT_EQ(number_of(drawn, "seam-both-ways"), size_t(seam["both_ways"].number));
		EXPECT_EQ(number_of(drawn, "seam-one-way"), size_t(seam["one_way"].number));
		EXPECT_EQ(number_of(drawn, "seam-not-linked"), size_t(seam["not_linked"].number));
	}
	void expect_no_error(const body_data& drawn)
	{
		EXPECT_EQ(number_of(drawn, "errors"), 0u) << (drawn.count("error-text") ? drawn.at("error-text") : "");
		EXPECT_EQ(number_of(drawn, "drawn"), 1u);
	}

	// Two generated levels merged at the shift, the merged level's page loaded: no error, the page's
	// counts the inspector's, its overlap the command's, its size within the limit.
	body_data merged_page(uint32_t parent_size, uint32_t child_size, const std::string& shift_x, uintmax_t size_limit)
	{
		generate("p", 1, parent_size);
		generate("c", 2, child_size);
		merge(shift_x);
		const size_t overlap = write_view("page.html");
		EXPECT_LE(std::filesystem::file_size(game.path() / "page.html"), size_limit);
		const body_data drawn = load_in_browser(game.path() / "page.html");
		expect_no_error(drawn);
		expect_inspector_counts(drawn);
		EXPECT_EQ(number_of(drawn, "overlap-cells"), overlap);
		return drawn;
	}

	temp_folder game;
};

TEST_F(view_game, a_world_page_draws_every_level_of_a_plan_in_its_own_hue)
{
	SKIP_WITHOUT_BROWSER();
	const std::vector<std::string> levels = {"alpha", "bravo", "charlie", "delta"};
	for (size_t i = 0; i < levels.size(); ++i)
		generate(levels[i], uint32_t(i + 1), 2);
	write_text_file(game.path() / "world.ltx", "[world]\nout = w\n[alpha]\n[bravo]\nplace = +x of alpha\n"
		"[charlie]\nplace = +z of alpha\n[delta]\nplace = +x of charlie\n");
	const auto before = snapshot(game.path());
	const tool_run run = run_terrastitch_inspect(game.path(), {"plan", "world.ltx", "--view", "world.html"});
	ASSERT_LE(run.exit_status, 1) << run.err;
	EXPECT_NE(run.out.find("view written to world.html"), std::string::npos) << run.out;
	// The page alone is written.
	EXPECT_EQ(snapshot(game.path(), {"world.html"}), before);

	const body_data drawn = load_in_browser(game.path() / "world.html");
	expect_no_error(drawn);
	EXPECT_EQ(number_of(drawn, "levels"), levels.size());
	std::string nodes;
	size_t total = 0;
	for (const std::string& level : levels) {
		const json_value report = inspect_json({level, "--json"});
		for (const json_value& file : report["files"].items)
			if (file["file"].text == "level.ai") {
				nodes += (nodes.empty() ? "" : ",") + std::to_string(size_t(file["counts"]["nodes"].number));
				total += size_t(file["counts"]["nodes"].number);
			}
	}
	EXPECT_EQ(drawn.at("level-nodes"), nodes);
	EXPECT_EQ(number_of(drawn, "nodes"), total);
	// Links between levels, counted by the page as the command counted them.
	const size_t links_at = run.out.find(" stitch links", run.out.find("view written to"));
	ASSERT_NE(links_at, std::string::npos);
	EXPECT_EQ(number_of(drawn, "stitch-links"),
		size_t(std::strtoull(run.out.c_str() + run.out.rfind(' ', links_at - 1) + 1, nullptr, 10)));
	EXPECT_GT(number_of(drawn, "stitch-links"), 0u);
	// The map drawn is the world merge's: its links are the seams' the dry run names.
	size_t seam_links = 0;
	const std::regex seam_line("seam \\S+ against \\S+: stitch links (\\d+) ");
	for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), seam_line); it != std::sregex_iterator(); ++it)
		seam_links += std::stoull((*it)[1]);
	EXPECT_EQ(number_of(drawn, "stitch-links"), seam_links) << run.out;
	std::set<std::string> hues;
	std::istringstream colours(drawn.at("level-colours"));
	for (std::string colour; std::getline(colours, colour, ',');)
		hues.insert(colour);
	EXPECT_EQ(hues.size(), levels.size()) << drawn.at("level-colours");
	// Pointer, keys, search and toggles on the world's page raise nothing.
	const body_data exercised = load_in_browser(exercised_copy(game.path() / "world.html", "alpha"));
	expect_no_error(exercised);
	EXPECT_EQ(exercised.at("exercised"), "1");
}

TEST_F(view_game, the_demo_merge_draws_what_the_inspector_counts)
{
	SKIP_WITHOUT_BROWSER();
	// Well under a megabyte.
	const body_data drawn = merged_page(3, 2, "21", 500'000);
	EXPECT_GT(number_of(drawn, "stitch-links"), 0u);
	EXPECT_GT(number_of(drawn, "objects"), 0u);

	// Used as a designer would: the seam close up shows a node under the pointer, the measure its
	// distance, the search the sample's objects, and no handler fails.
	const body_data used = load_in_browser(exercised_copy(game.path() / "page.html", "sample"));
	expect_no_error(used);
	EXPECT_EQ(number_of(used, "exercised"), 1u);
	EXPECT_NE(used.at("tip").find("node "), std::string::npos) << used.at("tip");
	EXPECT_NE(used.at("readout").find("distance "), std::string::npos) << used.at("readout");
	EXPECT_GT(number_of(used, "results"), 0u);
	// Each step's redraw at its own zoom and layers drew a frame.
	EXPECT_GE(number_of(used, "frames"), 8u);
}

TEST_F(view_game, a_child_placed_on_the_parent_shows_overlap_cells_before_and_after_the_merge)
{
	SKIP_WITHOUT_BROWSER();
	generate("p", 1, 3);
	generate("c", 2, 2);
	// Before the merge: preview's page of the child moved into the parent and up, where the sample
	// levels' ground of both meets.
	tool_run run = run_terrastitch_inspect(game.path(), {"preview", "p", "c", "-x", "10", "-y", "8", "-z", "0",
		"--view", "preview.html"});
	EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
	const size_t preview_overlap = overlap_of(run.out);
	EXPECT_GT(preview_overlap, 0u);
	const json_value preview =
		inspect_json({"preview", "p", "c", "-x", "10", "-y", "8", "-z", "0", "--json", "--view", "again.html"}, 1);
	EXPECT_EQ(preview["view"].text, "again.html");
	EXPECT_EQ(read_whole_file(game.path() / "again.html"), read_whole_file(game.path() / "preview.html"));
	const body_data before = load_in_browser(game.path() / "preview.html");
	expect_no_error(before);
	EXPECT_EQ(number_of(before, "overlap-cells"), preview_overlap);
	EXPECT_EQ(number_of(before, "parent-nodes"), size_t(preview["parent_nodes"].number));
	EXPECT_EQ(number_of(before, "child-nodes"), size_t(preview["child_nodes"].number));
	EXPECT_EQ(number_of(before, "stitch-links"), size_t(preview["stitch_links"].number));
	// The preview's warnings lead the checks as failed ones; each but the lattice's jumps to a place:
	// here the seam that no stitch link joins.
	EXPECT_EQ(number_of(before, "failed-checks"), preview["warnings"].items.size());
	ASSERT_EQ(preview["warnings"].items.size(), 2u);
	EXPECT_EQ(number_of(before, "failed-checks-placed"), 1u);

	// After it: the merged level with its parent.
	merge("10", "8");
	const size_t overlap = write_view("merged.html");
	EXPECT_GT(overlap, 0u);
	const body_data after = load_in_browser(game.path() / "merged.html");
	expect_no_error(after);
	EXPECT_EQ(number_of(after, "overlap-cells"), overlap);
	// Moved up, the child's nodes are out of the stitching's reach: the seam does not join them.
	expect_inspector_counts(after, 1);
}

TEST_F(view_game, the_page_of_a_size_1024_merge_stays_within_the_budget)
{
	SKIP_WITHOUT_BROWSER();
	const body_data drawn = merged_page(1024, 1024, "42", 15'000'000);
	EXPECT_GT(number_of(drawn, "nodes"), 900'000u);
}

} // namespace
