// Level folders made where letter case is ignored ("Level.Geom", "LMAP#1_1.DDS") still read here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "core/xr_file_system.h"
#include "core/xr_file_writer.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The file system calls under test are given backslash paths, while the tables here spell names
// with '/' so that they can also be compared with what is on disk.
std::string backslashed(std::string path)
{
	std::replace(path.begin(), path.end(), '/', '\\');
	return path;
}

// Folders are listed as well as files, relative to the folder and with '/' between components. A
// set makes the order of the directory walk irrelevant, and comparing the whole set shows a stray,
// renamed or missing entry at once.
std::set<std::string> entries_of(const fs::path& folder)
{
	std::set<std::string> names;
	for (const auto& entry : fs::recursive_directory_iterator(folder))
		names.insert(fs::relative(entry.path(), folder).generic_string());
	return names;
}

// The folder is the alias $root$; each file holds its own name.
class letter_case_test : public testing::Test {
protected:
	// The file system is one shared instance, so each test clears it before defining its aliases
	// and again in TearDown; aliases left over would point into another test's temporary folder. A
	// skip here keeps the test body from running.
	void SetUp() override
	{
#ifdef _WIN32
		GTEST_SKIP() << "the Windows file system matches letter case itself and holds no two case variants";
#endif
		xr_file_system::instance().clear();
		xr_file_system::instance().define_alias("$root$", root.str(), "");
		xr_file_system::instance().define_alias("$out$", root.str(), "out");
	}
	void TearDown() override { xr_file_system::instance().clear(); }
	// As the content is the name, reading a file back tells which of several case variants a
	// request reached.
	void make_files(const std::vector<std::string>& names) const
	{
		for (const std::string& name : names)
			write_text_file(root.path() / name, name);
	}
	// The xr_platform calls take a whole path instead of an alias and a name, so the root is put
	// in front.
	std::string full(const std::string& name) const { return backslashed(root.str() + "/" + name); }

	temp_folder root;
};

struct lookup_case {
	const char* what;
	// Files to create, spelled exactly as they are to stand on disk, with any folders in front.
	std::vector<std::string> present;
	std::string wanted;
	const char* found; // the present file the request reaches; null: none
};

// Matching goes component by component and prefers the exact name at each one, without turning
// back. With "levels/p/a" and "Levels/p/b" present, a request for "levels/p/b" enters the exact
// "levels", finds only "a" in its "p" and misses, although the other tree holds "b".
const lookup_case k_lookups[] = {
	{"exact name present", {"level.geom"}, "level.geom", "level.geom"},
	{"only another case present", {"Level.Geom"}, "level.geom", "Level.Geom"},
	{"both present, lower case asked", {"Level.Geom", "level.geom"}, "level.geom", "level.geom"},
	{"both present, mixed case asked", {"Level.Geom", "level.geom"}, "Level.Geom", "Level.Geom"},
	{"upper-case lightmap", {"LMAP#1_1.DDS"}, "lmap#1_1.dds", "LMAP#1_1.DDS"},
	{"folders in another case", {"Levels/Child/LEVEL.AI"}, "levels/child/level.ai", "Levels/Child/LEVEL.AI"},
	{"exact folder wins over its case twin", {"levels/p/a", "Levels/p/b"}, "levels/p/b", nullptr},
	{"missing file stays missing", {"level.geom", "Level.Geom"}, "level.geomx", nullptr},
	{"missing folder stays missing", {"levels/p/level"}, "levels/c/level", nullptr},
	{"a file where a folder is asked", {"Level"}, "level/level.ai", nullptr},
	{"letters beyond ASCII are not folded", {"\xc3\x89t\xc3\xa9.dds"}, "\xc3\xa9t\xc3\xa9.dds", nullptr},
};

} // namespace

// Opening, testing and staging a copy must agree on whether a name is found, and the bytes read
// and copied must come from the same variant. Each table row runs against a folder emptied first.
TEST_F(letter_case_test, reading_testing_and_copying_find_one_match_per_component)
{
	const xr_file_system& files = xr_file_system::instance();
	for (const lookup_case& c : k_lookups) {
		SCOPED_TRACE(c.what);
		// Variants left by the row before would otherwise take part in this row's matching.
		for (const auto& entry : fs::directory_iterator(root.path()))
			fs::remove_all(entry.path());
		make_files(c.present);
		fs::create_directory(root.path() / "out");
		std::string wanted = backslashed(c.wanted);

		auto reader = files.open_reader("$root$", wanted);
		// Stopping here on a mismatch also guards the read below, which uses the reader whenever a
		// match is expected.
		ASSERT_EQ(reader != nullptr, c.found != nullptr);
		EXPECT_EQ(files.file_exists("$root$", wanted), c.found != nullptr);
		EXPECT_EQ(files.stage_copy_if_present("$root$", wanted, "$out$", "copy"), c.found != nullptr);
		// The commit runs for misses too, which shows that a copy refused at staging leaves
		// nothing behind to be written.
		files.commit_copies();
		if (c.found) {
			EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader->data()), reader->size()), c.found);
			EXPECT_EQ(read_whole_file(root.path() / "out" / "copy"), c.found);
		} else {
			EXPECT_FALSE(fs::exists(root.path() / "out" / "copy"));
		}
		// Reading never renames, changes or adds anything.
		std::set<std::string> expected = {"out"};
		for (const std::string& name : c.present) {
			EXPECT_EQ(read_whole_file(root.path() / name), name);
			// Adds the file and each folder above it: "Levels/Child/LEVEL.AI" gives itself,
			// "Levels/Child" and "Levels", then the parent path is empty and the loop ends.
			for (fs::path part = name; !part.empty(); part = part.parent_path())
				expected.insert(part.generic_string());
		}
		if (c.found)
			expected.insert("out/copy");
		EXPECT_EQ(entries_of(root.path()), expected);
	}
}

// With no exact name to prefer, picking either variant would be arbitrary, so the run stops. The
// message puts LEVEL.GEOM before Level.Geom, the byte order of the names, whatever order the
// folder lists them in. Each death check runs its call in a child process, so the files and
// aliases here stay usable for the next one.
TEST_F(letter_case_test, two_case_variants_without_the_exact_name_stop_naming_both)
{
	const xr_file_system& files = xr_file_system::instance();
	make_files({"p/Level.Geom", "p/LEVEL.GEOM", "Levels/c/level", "LEVELS/c/level"});
	std::string both_files = "ambiguous path \"" + root.str() + "/p/level.geom\": both \"" + root.str() +
		"/p/LEVEL.GEOM\" and \"" + root.str() + "/p/Level.Geom\" match it ignoring letter case";
	EXPECT_DEATH(files.open_reader("$root$", "p\\level.geom"), literally(both_files));
	EXPECT_DEATH(files.file_exists("$root$", "p\\level.geom"), literally(both_files));
	// The copy's stop comes while its temporary is being made: it still ends, it does not wait on itself.
	EXPECT_DEATH(files.copy_resource("$root$", "p\\level.geom", "$out$", "copy"), literally(both_files));
	std::string both_folders = "ambiguous path \"" + root.str() + "/levels\": both \"" + root.str() + "/LEVELS\" and \"" +
		root.str() + "/Levels\" match it ignoring letter case";
	// Both folders hold c/level, yet the message names the folders: the search stops at the first
	// ambiguous component and does not look further down.
	EXPECT_DEATH(files.open_reader("$root$", "levels\\c\\level"), literally(both_folders));
	// An exact name is never ambiguous.
	EXPECT_NE(files.open_reader("$root$", "p\\Level.Geom"), nullptr);
	EXPECT_NE(files.open_reader("$root$", "Levels\\c\\level"), nullptr);
}

// The folder is found through its path in another case, but the names listed are those on disk.
TEST_F(letter_case_test, listing_a_folder_matches_its_path)
{
	make_files({"Levels/Child/LEVEL.AI", "Levels/Child/level"});
	std::vector<std::string> names;
	ASSERT_TRUE(xr_platform::list_folder(full("levels/child"), names));
	// A folder's listing order is not fixed, so the names are sorted before comparing.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"LEVEL.AI", "level"}));
	xr_platform::file_attributes attributes;
	ASSERT_TRUE(xr_platform::get_attributes(full("LEVELS/CHILD"), attributes));
	EXPECT_TRUE(attributes.folder);
	names.clear();
	EXPECT_FALSE(xr_platform::list_folder(full("levels/parent"), names));
}

// Existing folders in the path are matched ignoring case, but the last name is taken as asked.
// Writing "levels\p\level.geom" therefore lands in Levels/P as a new level.geom beside Level.Geom,
// which must keep its own content.
TEST_F(letter_case_test, created_names_keep_their_case_inside_matched_folders)
{
	const xr_file_system& files = xr_file_system::instance();
	make_files({"Levels/P/Level.Geom", "Out/LMAP#1_1.DDS"});

	auto writer = files.open_writer("$root$", "levels\\p\\level.geom");
	ASSERT_NE(writer, nullptr);
	writer->write_raw("merged", 6);
	ASSERT_TRUE(writer->commit());
	// Only "Levels" exists here; "new" and "meshes" are made on the way, spelled as asked. Nothing
	// is written before the commit, and the empty file still appears.
	writer = files.open_writer("$root$", "levels\\new\\meshes\\brkbl#0.ogf");
	ASSERT_NE(writer, nullptr);
	ASSERT_TRUE(writer->commit());
	// The alias says "out" while the disk has "Out", so the copy goes into the existing folder,
	// next to the upper-case file and not over it.
	files.copy_resource("$root$", "levels\\p\\Level.Geom", "$out$", "lmap#1_1.dds");
	EXPECT_TRUE(files.create_folder("$root$", "levels\\p\\terrain"));
	EXPECT_TRUE(files.create_path(full("LEVELS/P/terrain/deeper")));

	EXPECT_EQ(entries_of(root.path()),
		(std::set<std::string>{"Levels", "Levels/P", "Levels/P/Level.Geom", "Levels/P/level.geom", "Levels/P/terrain",
			"Levels/P/terrain/deeper", "Levels/new", "Levels/new/meshes", "Levels/new/meshes/brkbl#0.ogf", "Out",
			"Out/LMAP#1_1.DDS", "Out/lmap#1_1.dds"}));
	EXPECT_EQ(read_whole_file(root.path() / "Levels/P/Level.Geom"), "Levels/P/Level.Geom");
	EXPECT_EQ(read_whole_file(root.path() / "Levels/P/level.geom"), "merged");
	EXPECT_EQ(read_whole_file(root.path() / "Out/lmap#1_1.dds"), "Levels/P/Level.Geom");
	EXPECT_EQ(read_whole_file(root.path() / "Out/LMAP#1_1.DDS"), "Out/LMAP#1_1.DDS");
}

// Reading may settle for a name in another case, but deleting needs the last name exact, or it
// could take a file or folder the caller did not name.
TEST_F(letter_case_test, deleting_never_takes_another_case)
{
	xr_file_system& files = xr_file_system::instance();
	make_files({"Levels/NEW/level", "Levels/p/Keep.txt"});
	files.define_alias("$game_levels$", root.str(), "levels");
	// A level folder that is not there counts as deleted, so this is true although Levels/NEW
	// stays.
	EXPECT_TRUE(files.delete_level_folder("new")) << "nothing is named new";
	EXPECT_TRUE(fs::exists(root.path() / "Levels/NEW/level"));
	EXPECT_FALSE(xr_platform::delete_file(full("levels/p/keep.txt")));
	EXPECT_FALSE(xr_platform::remove_folder(full("levels/new")));
	EXPECT_TRUE(fs::exists(root.path() / "Levels/p/Keep.txt"));

	// Now the exact name exists beside its case twin, and only the exact one may go.
	make_files({"Levels/new/level"});
	EXPECT_TRUE(files.delete_level_folder("new"));
	EXPECT_FALSE(fs::exists(root.path() / "Levels/new"));
	EXPECT_TRUE(fs::exists(root.path() / "Levels/NEW/level"));
}

// A kept listing must not outlive a change in its folder: names that missed have to be found once
// added, and names that were found have to miss once removed.
TEST_F(letter_case_test, a_folder_read_once_still_answers_for_what_changes_in_it_later)
{
	const xr_file_system& files = xr_file_system::instance();
	make_files({"Levels/P/Level.Geom"});
	// Only a folder unchanged for some seconds has its listing kept for later names.
	std::this_thread::sleep_for(std::chrono::seconds(4));
	EXPECT_NE(files.open_reader("$root$", "levels\\p\\level.geom"), nullptr);
	// The miss comes before the file exists, so an answer remembered from here would make the
	// later requests fail.
	EXPECT_FALSE(files.file_exists("$root$", "levels\\p\\level.geomx"));

	// Added by another program, then by this one, after the folder was read.
	make_files({"Levels/P/LEVEL.GEOMX"});
	auto reader = files.open_reader("$root$", "levels\\p\\level.geomx");
	ASSERT_NE(reader, nullptr);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader->data()), reader->size()), "Levels/P/LEVEL.GEOMX");
	// The name is written in mixed case and asked for in lower case below, so the answer needs a
	// listing that includes the new file.
	auto writer = files.open_writer("$root$", "levels\\p\\Level.Som");
	ASSERT_NE(writer, nullptr);
	writer->write_raw("som", 3);
	ASSERT_TRUE(writer->commit());
	EXPECT_TRUE(files.file_exists("$root$", "levels\\p\\level.som"));

	// Gone again: the name misses as before.
	fs::remove(root.path() / "Levels/P/LEVEL.GEOMX");
	EXPECT_FALSE(files.file_exists("$root$", "levels\\p\\level.geomx"));
	EXPECT_NE(files.open_reader("$root$", "levels\\p\\level.geom"), nullptr);
}
