/*
 * Exercises the file layer against real temporary folders: paths go in as backslashed UTF-8, and
 * the result is checked through the layer again or through std::filesystem. The helpers at the top
 * join a name to a folder and write or read a whole file, so a test can compare contents as
 * strings. Failing calls are followed by a look at last_error, which has to come before the next
 * call into the layer. Later tests cover process ids, folder identities, paths beyond the system's
 * limit and reads fenced against links that lead out. Some of those change the working directory
 * of the whole process, and the relative names after that depend on it.
 */
#include "core/xr_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using xr_platform::io_error;

// Paths as the file system hands them to the layer: backslashes, UTF-8.
std::string in(const temp_folder& folder, const std::string& name)
{
	// The backslash makes every call through this helper exercise the separator translation too.
	// Checks that bypass the layer build their paths from folder.path() instead.
	return folder.str() + "\\" + name;
}

// True only if the file was created and every byte was accepted. The close also runs after a
// failed create, so close_file is handed a negative descriptor then.
bool write_bytes(const std::string& path, const std::string& bytes)
{
	int fd = xr_platform::create_write(path);
	bool ok = fd >= 0 && xr_platform::write_all(fd, bytes.data(), bytes.size());
	xr_platform::close_file(fd);
	return ok;
}

// Failures come back as marker text rather than as an empty string, so a comparison with the
// expected contents fails visibly and an empty file stays distinct from an unreadable one.
std::string read_bytes(const std::string& path)
{
	int fd = xr_platform::open_read(path);
	uint64_t size = 0;
	if (fd < 0 || !xr_platform::file_size(fd, size)) {
		xr_platform::close_file(fd);
		return "<unreadable>";
	}
	// The buffer takes the size reported by the open file, and read_exact must fill all of it;
	// anything less gives the second marker.
	std::string bytes(size, '\0');
	bool ok = xr_platform::read_exact(fd, bytes.data(), bytes.size());
	xr_platform::close_file(fd);
	return ok ? bytes : "<short>";
}

TEST(xr_platform, native_path_translates_separators_and_drops_trailing_ones)
{
	// Trailing separators go however many there are, but a root keeps its own: "levels/l01//"
	// loses both, while "/" stays, since an empty path would no longer name the root. On Windows
	// "C:" without its separator would mean the current folder of that drive.
	const struct {
		const char* path;
		const char* native;
	} cases[] = {
#ifdef _WIN32
		{"levels\\l01\\", "levels\\l01"},
		{"levels/l01//", "levels\\l01"},
		{"C:\\", "C:\\"},
		{"C:/games\\", "C:\\games"},
		{"\\", "\\"},
#else
		{"levels\\l01\\", "levels/l01"},
		{"levels/l01//", "levels/l01"},
		{"/", "/"},
		{"\\tmp\\x", "/tmp/x"},
#endif
		{"file", "file"},
		{"", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(xr_platform::native_path(c.path), c.native) << c.path;
}

TEST(xr_platform, failures_name_their_cause)
{
	// The folder "sub" holds one file, so the same small tree serves an existing name, a folder
	// that is not empty and a folder opened as if it were a file.
	temp_folder folder;
	ASSERT_TRUE(xr_platform::create_folder(in(folder, "sub")));
	ASSERT_TRUE(write_bytes(in(folder, "sub\\file"), "x"));

	EXPECT_LT(xr_platform::open_read(in(folder, "missing")), 0);
	EXPECT_EQ(xr_platform::last_error(), io_error::not_found);
	// Here the missing part is the parent folder, not the file itself, and creating for write must
	// report it the same way instead of making the folder.
	EXPECT_LT(xr_platform::create_write(in(folder, "missing\\file")), 0);
	EXPECT_EQ(xr_platform::last_error(), io_error::not_found);
	EXPECT_FALSE(xr_platform::create_folder(in(folder, "sub")));
	EXPECT_EQ(xr_platform::last_error(), io_error::already_exists);
	EXPECT_FALSE(xr_platform::remove_folder(in(folder, "sub")));
	EXPECT_EQ(xr_platform::last_error(), io_error::not_empty);
	EXPECT_LT(xr_platform::open_read(in(folder, "sub")), 0);
	// The refused removal must not have emptied the folder on its way to failing.
	EXPECT_TRUE(fs::is_regular_file(folder.path() / "sub" / "file"));
}

TEST(xr_platform, writes_of_several_mib_arrive_whole_and_in_order)
{
	temp_folder folder;
	// Two and a half MiB plus 7 bytes, 2621447 in all, so the length is no multiple of any even
	// block size and the last piece written is a partial one.
	std::string bytes((5u << 20) / 2 + 7, '\0');
	// The value climbs by 131/128 a byte, so it does not repeat every 256 bytes: byte 42 holds 42,
	// byte 43 holds 44, and byte 256 holds 6 instead of 0. A block of 256 bytes that lands in its
	// neighbour's place therefore shows up in the comparison.
	for (size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = char(i * 131 >> 7);
	ASSERT_TRUE(write_bytes(in(folder, "level.geom"), bytes));
	EXPECT_EQ(read_bytes(in(folder, "level.geom")), bytes);
}

// The copy lands in a fresh temporary that the file system renames into place, so anything already
// at the destination is a leftover or planted there, and is never written through.
TEST(xr_platform, copy_creates_a_new_file_and_refuses_an_existing_destination)
{
	temp_folder folder;
	ASSERT_TRUE(write_bytes(in(folder, "short.dds"), "new"));
	// The existing destination is longer than the source, so both an overwrite and a truncation
	// would change what is read back from it.
	ASSERT_TRUE(write_bytes(in(folder, "long.dds"), "older and longer"));
	EXPECT_TRUE(xr_platform::copy_file(in(folder, "short.dds"), in(folder, "copy.dds")));
	EXPECT_EQ(read_bytes(in(folder, "copy.dds")), "new");
	EXPECT_FALSE(xr_platform::copy_file(in(folder, "short.dds"), in(folder, "long.dds")));
	EXPECT_EQ(xr_platform::last_error(), io_error::already_exists);
	EXPECT_EQ(read_bytes(in(folder, "long.dds")), "older and longer");
	// Source and destination are one file here. Opening it for writing with truncation would
	// destroy the only copy, so the refusal has to come before any byte changes.
	EXPECT_FALSE(xr_platform::copy_file(in(folder, "short.dds"), in(folder, "short.dds")));
	EXPECT_EQ(read_bytes(in(folder, "short.dds")), "new");
	// A source that cannot be opened must not leave an empty destination behind, as a later copy
	// to that name would then be refused.
	EXPECT_FALSE(xr_platform::copy_file(in(folder, "missing.dds"), in(folder, "other.dds")));
	EXPECT_EQ(xr_platform::last_error(), io_error::not_found);
	EXPECT_FALSE(fs::exists(folder.path() / "other.dds"));
	if (can_create_symlinks(folder.path())) {
		// A link at the destination counts as existing even though it is not a regular file.
		// Following it would overwrite long.dds, so both copy_file and create_new are tried and
		// the link's target is read after each.
		fs::create_symlink(folder.path() / "long.dds", folder.path() / "planted.dds");
		EXPECT_FALSE(xr_platform::copy_file(in(folder, "short.dds"), in(folder, "planted.dds")));
		EXPECT_EQ(read_bytes(in(folder, "long.dds")), "older and longer");
		EXPECT_FALSE(xr_platform::create_new(in(folder, "planted.dds")) >= 0);
		EXPECT_EQ(read_bytes(in(folder, "long.dds")), "older and longer");
	}
}

TEST(xr_platform, rename_replaces_the_destination)
{
	temp_folder folder;
	ASSERT_TRUE(write_bytes(in(folder, "level.tmp"), "new"));
	ASSERT_TRUE(write_bytes(in(folder, "level"), "old contents"));
	EXPECT_TRUE(xr_platform::rename_file(in(folder, "level.tmp"), in(folder, "level")));
	EXPECT_EQ(read_bytes(in(folder, "level")), "new");
	EXPECT_FALSE(fs::exists(folder.path() / "level.tmp"));
	// The first rename consumed level.tmp, so this one has no source. It must fail without first
	// removing the destination.
	EXPECT_FALSE(xr_platform::rename_file(in(folder, "level.tmp"), in(folder, "level")));
	EXPECT_EQ(read_bytes(in(folder, "level")), "new");
}

// Level files are often read-only (unpacked archives, version control); their copies must not be,
// or the next copy onto the same name would fail.
TEST(xr_platform, copy_of_a_read_only_file_can_be_overwritten)
{
	temp_folder folder;
	ASSERT_TRUE(write_bytes(in(folder, "a.dds"), "first"));
	ASSERT_TRUE(write_bytes(in(folder, "b.dds"), "second"));
	// Both sources are made read-only, because the second copy later replaces the first and either
	// one could carry the attribute over.
	ASSERT_TRUE(xr_platform::set_read_only(in(folder, "a.dds"), true));
	ASSERT_TRUE(xr_platform::set_read_only(in(folder, "b.dds"), true));

	EXPECT_TRUE(xr_platform::copy_file(in(folder, "a.dds"), in(folder, "copy.dds")));
	xr_platform::file_attributes attributes;
	ASSERT_TRUE(xr_platform::get_attributes(in(folder, "copy.dds"), attributes));
	EXPECT_FALSE(attributes.read_only);
	// copy_file refuses an existing destination, so replacing copy.dds takes two steps: a copy
	// under a new name, then a rename over the old one.
	ASSERT_TRUE(xr_platform::copy_file(in(folder, "b.dds"), in(folder, "copy.dds.new")));
	EXPECT_TRUE(xr_platform::rename_file(in(folder, "copy.dds.new"), in(folder, "copy.dds")));
	EXPECT_EQ(read_bytes(in(folder, "copy.dds")), "second");
	// Clearing the attribute on the copy must not have touched the source.
	ASSERT_TRUE(xr_platform::get_attributes(in(folder, "a.dds"), attributes));
	EXPECT_TRUE(attributes.read_only);
	// Windows will not delete a read-only file, so the attribute is cleared before the temporary
	// folder goes away.
	for (const char* name : {"a.dds", "b.dds"})
		xr_platform::set_read_only(in(folder, name), false);
}

TEST(xr_platform, empty_read_only_folder_is_removed)
{
	temp_folder folder;
	ASSERT_TRUE(xr_platform::create_folder(in(folder, "locked")));
	// Windows refuses to remove a directory that carries the read-only attribute, so remove_folder
	// has to get past it rather than pass the refusal on.
	ASSERT_TRUE(xr_platform::set_read_only(in(folder, "locked"), true));
	EXPECT_TRUE(xr_platform::remove_folder(in(folder, "locked")));
	EXPECT_FALSE(fs::exists(folder.path() / "locked"));
}

// Names travel as UTF-8 and reach the disk as the characters they spell.
TEST(xr_platform, names_beyond_ascii_round_trip)
{
	temp_folder folder;
	// The literal is split because a hex escape takes every hex digit after it: unsplit, the "be"
	// that follows would be read as part of \x9c.
	const std::string folder_name = "\xc3\x9c" "bersicht";
	const std::string file_name = "\xd1\x83\xd1\x80\xd0\xbe\xd0\xb2\xd0\xb5\xd0\xbd\xd1\x8c.dds";
	ASSERT_TRUE(xr_platform::create_folder(in(folder, folder_name)));
	ASSERT_TRUE(write_bytes(in(folder, folder_name + "\\" + file_name), "bytes"));
	// The expected path is spelled with code points and handed to std::filesystem, independently
	// of the layer. Had the layer taken the UTF-8 bytes for another code page, writing and reading
	// back would still agree, but this lookup would fail.
	const fs::path on_disk = folder.path() / fs::path(u8"\u00dcbersicht") /
		fs::path(u8"\u0443\u0440\u043e\u0432\u0435\u043d\u044c.dds");
	EXPECT_TRUE(fs::is_regular_file(on_disk));

	std::vector<std::string> names;
	ASSERT_TRUE(xr_platform::list_folder(in(folder, folder_name), names));
	// The whole list is compared, so entries such as "." and ".." must not appear, and the name
	// must come back byte for byte as it was given.
	EXPECT_EQ(names, std::vector<std::string>{file_name});
	EXPECT_EQ(read_bytes(in(folder, folder_name + "\\" + file_name)), "bytes");
	// The file goes first, since remove_folder refuses a folder that still holds something.
	EXPECT_TRUE(xr_platform::delete_file(in(folder, folder_name + "\\" + file_name)));
	EXPECT_TRUE(xr_platform::remove_folder(in(folder, folder_name)));
}

} // namespace

TEST(xr_platform, real_path_resolves_dots_and_links_and_fails_for_what_is_not_there)
{
	temp_folder folder;
	ASSERT_TRUE(xr_platform::create_folder(in(folder, "a")));
	ASSERT_TRUE(xr_platform::create_folder(in(folder, "a\\b")));
	std::string a, through_dots;
	// The resolved form of "a" is the yardstick for the other spellings, not the path the test
	// built, because the temporary folder may itself lie below a link.
	ASSERT_TRUE(xr_platform::real_path(in(folder, "a"), a));
	ASSERT_TRUE(xr_platform::real_path(in(folder, "a\\b\\.."), through_dots));
	EXPECT_EQ(through_dots, a);
#ifndef _WIN32
	EXPECT_EQ(fs::path(a), fs::canonical(folder.path() / "a"));
#endif
	if (can_create_symlinks(folder.path())) {
		fs::create_directory_symlink(folder.path() / "a", folder.path() / "link");
		std::string through_link;
		ASSERT_TRUE(xr_platform::real_path(in(folder, "link"), through_link));
		EXPECT_EQ(through_link, a);
	}
	std::string missing = "unchanged";
	EXPECT_FALSE(xr_platform::real_path(in(folder, "missing"), missing));
	EXPECT_EQ(xr_platform::last_error(), io_error::not_found);
}

// A lock names its process; only a process the system says is gone lets another run take it.
TEST(xr_platform, running_processes_are_told_from_gone_ones)
{
	EXPECT_TRUE(xr_platform::process_running(xr_platform::current_process_id()));
	// The id is far above the largest one Linux hands out, 4194304, so it cannot belong to a live
	// process there.
	EXPECT_FALSE(xr_platform::process_running(999999999));
	// On POSIX a kill with process id 0 addresses the caller's own group and succeeds, so a probe
	// without a case for 0 would call it running.
	EXPECT_FALSE(xr_platform::process_running(0));
}

// What a whole-file writer does with its temporary: written, flushed to disk, closed with the
// result checked.
TEST(xr_platform, new_file_is_flushed_and_closed_with_its_result)
{
	temp_folder folder;
	int fd = xr_platform::create_new(in(folder, "level.~tmp"));
	ASSERT_GE(fd, 0);
	EXPECT_TRUE(xr_platform::write_all(fd, "bytes", 5));
	// The order matters: flushing needs the descriptor still open, and the checked close comes
	// last because some systems report a failed write only there.
	EXPECT_TRUE(xr_platform::flush_to_disk(fd));
	EXPECT_TRUE(xr_platform::close_checked(fd));
	EXPECT_EQ(read_bytes(in(folder, "level.~tmp")), "bytes");
	// The name is taken now, so a second exclusive create must fail and leave the finished
	// contents alone.
	EXPECT_LT(xr_platform::create_new(in(folder, "level.~tmp")), 0);
	EXPECT_EQ(xr_platform::last_error(), io_error::already_exists);
	EXPECT_EQ(read_bytes(in(folder, "level.~tmp")), "bytes");
}

namespace {

// The first entry of a chain is the folder itself. EXPECT is used because ASSERT needs a function
// returning void, and the empty case is caught so that front() is not called on an empty vector.
xr_platform::file_identity identity_at(const std::string& path)
{
	std::vector<xr_platform::file_identity> chain;
	EXPECT_TRUE(xr_platform::folder_chain(path, chain)) << path << ": " << xr_platform::last_error_text();
	return chain.empty() ? xr_platform::file_identity{} : chain.front();
}

} // namespace

// A folder is the same folder by any path, a link's too; its chain climbs where it really lies.
TEST(xr_platform, folder_chain_identifies_folders_whatever_the_path_and_climbs_to_the_root)
{
	temp_folder folder;
	fs::create_directories(folder.path() / "a" / "b");
	std::vector<xr_platform::file_identity> chain, above;
	ASSERT_TRUE(xr_platform::folder_chain(in(folder, "a\\b"), chain));
	ASSERT_TRUE(xr_platform::folder_chain(folder.str(), above));
	// The chain runs from the folder upwards: b, then a, then the chain of the temporary folder.
	// That gives two entries more than the chain above, and the rest must match it from index 2
	// on.
	ASSERT_EQ(chain.size(), above.size() + 2);
	EXPECT_TRUE(std::equal(above.begin(), above.end(), chain.begin() + 2));
	EXPECT_EQ(chain[1], identity_at(in(folder, "a")));
	EXPECT_NE(chain[0], chain[1]);
	EXPECT_EQ(identity_at(in(folder, "a\\b\\..\\.")), chain[1]);
	if (can_create_symlinks(folder.path())) {
		fs::create_directory_symlink(folder.path() / "a" / "b", folder.path() / "link");
		std::vector<xr_platform::file_identity> through_link;
		ASSERT_TRUE(xr_platform::folder_chain(in(folder, "link"), through_link));
		// The link lies directly in the temporary folder, yet its chain still passes through a.
		// Climbing from the link's own place would give one entry fewer.
		EXPECT_EQ(through_link, chain);
	}
	write_bytes(in(folder, "file"), "x");
	for (const char* name : {"missing", "file", "missing\\below", "file\\below"}) {
		// An ordinary file is no folder, so it is reported as not found, just like a missing name,
		// whether it ends the path or stands in the middle of it.
		EXPECT_FALSE(xr_platform::folder_chain(in(folder, name), chain)) << name;
		EXPECT_EQ(xr_platform::last_error(), io_error::not_found) << name;
	}
}

#ifndef _WIN32
// The system takes no path this long in one call; the chain, the fence's walk and a copy do.
TEST(xr_platform, folders_deeper_than_the_path_limit_are_identified_read_and_copied)
{
	temp_folder folder;
	std::vector<xr_platform::file_identity> top;
	ASSERT_TRUE(xr_platform::folder_chain(folder.str(), top));
	deep_folder deep(folder.path());
	ASSERT_TRUE(deep.made());
	// The bare name works because building the deep folder leaves the working directory at its
	// bottom. The step after it returns to the top, from where the relative path is valid.
	ASSERT_TRUE(write_bytes("lmap#1_1.dds", "deep"));
	ASSERT_EQ(::chdir(folder.str().c_str()), 0);
	const std::string bottom = deep.relative();
	// The test proves something only if the path really exceeds the limit, so this is checked
	// before the path is used.
	ASSERT_GT(bottom.size(), size_t(PATH_MAX));
	std::vector<xr_platform::file_identity> chain;
	ASSERT_TRUE(xr_platform::folder_chain(bottom, chain)) << xr_platform::last_error_text();
	// One entry for each level, then those of the temporary folder, which form the tail since the
	// chain ends at the root.
	EXPECT_EQ(chain.size(), deep.levels() + top.size());
	EXPECT_TRUE(std::equal(top.begin(), top.end(), chain.end() - std::ptrdiff_t(top.size())));

	// The fence is the working directory. Its link and target start empty and are filled in only
	// when a link is refused.
	xr_platform::link_fence fence{{"."}, {}, {}};
	int fd = xr_platform::open_read(bottom + "/lmap#1_1.dds", nullptr, &fence);
	// Zeroed, so that a failed open still leaves defined bytes for the comparison below.
	char bytes[4] = {};
	EXPECT_TRUE(fd >= 0 && xr_platform::read_exact(fd, bytes, 4)) << xr_platform::last_error_text();
	xr_platform::close_file(fd);
	EXPECT_EQ(std::string(bytes, 4), "deep");
	EXPECT_TRUE(xr_platform::copy_file(bottom + "/lmap#1_1.dds", "copy.dds", nullptr, xr_platform::copy_flush::now,
		&fence)) << xr_platform::last_error_text();
	EXPECT_EQ(read_bytes("copy.dds"), "deep");
	// The file is removed by its bare name from inside its folder, as its path from the top is too
	// long for a single call.
	ASSERT_TRUE(deep.enter());
	ASSERT_TRUE(fs::remove("lmap#1_1.dds"));
}
#endif

// Links inside the fenced folder may lead anywhere inside it, however they climb or chain; the first
// one met inside that leads out is named with its target, and nothing is opened.
TEST(xr_platform, fenced_reads_follow_links_inside_and_refuse_the_first_one_leading_out)
{
	temp_folder game, outside;
	if (!can_create_symlinks(game.path()))
		GTEST_SKIP() << "symbolic links cannot be created here";
	const fs::path g = game.path(), o = outside.path();
	write_text_file(g / "levels" / "p" / "lmap.dds", "inside");
	write_text_file(o / "secret", "outside");
	fs::create_directories(g / "levels" / "c");
	fs::create_directories(o / "folder");
	const std::string secret = (o / "secret").string();
	// A relative target counts from the folder that holds the link, here levels/c, not from the
	// working directory.
	fs::create_symlink("../p/lmap.dds", g / "levels" / "c" / "relative_inside");
	fs::create_symlink(g / "levels" / "p" / "lmap.dds", g / "levels" / "c" / "absolute_inside");
	fs::create_symlink("relative_inside", g / "levels" / "c" / "chain_inside");
	fs::create_symlink(secret, g / "levels" / "c" / "absolute_out");
	fs::create_symlink(fs::relative(o / "secret", g / "levels" / "c"), g / "levels" / "c" / "climbing_out");
	// This link itself points to a neighbour inside the fence. The one that leaves is
	// absolute_out, so that is the name a refusal must give.
	fs::create_symlink("absolute_out", g / "levels" / "c" / "chain_out");
	// The two links together lead out and back to a file inside. On POSIX a path through
	// folder_out is still refused at that folder, whereas out_and_back, whose last component
	// resolves to the inside file, is followed.
	fs::create_symlink(o / "folder", g / "levels" / "c" / "folder_out");
	fs::create_symlink(g / "levels" / "p" / "lmap.dds", o / "folder" / "back_in");
	// Out and back in: the file read lies inside, so the path leads nowhere else.
	fs::create_symlink(o / "folder" / "back_in", g / "levels" / "c" / "out_and_back");
	const struct {
		const char* name;
		std::string link;   // empty: read
		std::string target;
	} cases[] = {
		{"relative_inside", {}, {}},
		{"absolute_inside", {}, {}},
		{"chain_inside", {}, {}},
		{"out_and_back", {}, {}},
		{"absolute_out", "levels/c/absolute_out", secret},
		{"climbing_out", "levels/c/climbing_out", fs::relative(o / "secret", g / "levels" / "c").string()},
		{"chain_out", "levels/c/absolute_out", secret},
		{"folder_out/back_in", "levels/c/folder_out", (o / "folder").string()},
	};
	// The fence is given as "." and the expected link names are relative, so both depend on the
	// game folder being the working directory.
	fs::current_path(g);
	for (const auto& c : cases) {
#ifdef _WIN32
		// There the place of the file read decides, so a folder that leads out and back in is followed.
		if (std::string_view(c.name) == "folder_out/back_in")
			continue;
#endif
		const std::string path = std::string("levels\\c\\") + c.name;
		// A new fence for each case, so a link recorded by an earlier refusal cannot pass for this
		// one's.
		xr_platform::link_fence fence{{"."}, {}, {}};
		int fd = xr_platform::open_read(path, nullptr, &fence);
		if (c.link.empty()) {
			EXPECT_GE(fd, 0) << c.name << ": " << xr_platform::last_error_text();
			char bytes[6] = {};
			EXPECT_TRUE(xr_platform::read_exact(fd, bytes, 6)) << c.name;
			EXPECT_EQ(std::string(bytes, 6), "inside") << c.name;
			EXPECT_TRUE(fence.link.empty()) << c.name;
		} else {
			EXPECT_LT(fd, 0) << c.name;
#ifdef _WIN32
			// There the link is named by its full path, the target by where the file really lies.
			EXPECT_FALSE(fence.link.empty() || fence.target.empty()) << c.name;
#else
			EXPECT_EQ(fence.link, c.link) << c.name;
			EXPECT_EQ(fence.target, c.target) << c.name;
#endif
		}
		xr_platform::close_file(fd);
		// Unfenced, every link is followed.
		fd = xr_platform::open_read(path);
		EXPECT_GE(fd, 0) << c.name;
		xr_platform::close_file(fd);
	}
	xr_platform::link_fence fence{{"."}, {}, {}};
	EXPECT_FALSE(xr_platform::copy_file("levels\\c\\absolute_out", "levels\\c\\copy", nullptr,
		xr_platform::copy_flush::now, &fence));
	EXPECT_FALSE(fence.target.empty());
	// The fence must stop the copy before its destination is created, not just before bytes are
	// written.
	EXPECT_FALSE(fs::exists(g / "levels" / "c" / "copy"));
	// Leaves the game folder before it is deleted, since Windows will not remove a directory that
	// is some process's working directory.
	fs::current_path(fs::temp_directory_path());
}

#ifndef _WIN32
// Who may read a copy is who may read its source.
TEST(xr_platform, copy_keeps_the_sources_permission_bits)
{
	temp_folder folder;
	::umask(022);
	// None of these modes has a bit that the mask 022 clears, so each must arrive unchanged. A
	// copy created with the usual defaults would be 0644 every time, opening a 0600 source to
	// everyone.
	for (mode_t mode : {0600, 0640, 0604, 0644}) {
		const std::string source = in(folder, "source.dds"), copy = in(folder, "copy.dds");
		ASSERT_TRUE(write_bytes(source, "texture"));
		ASSERT_EQ(::chmod(xr_platform::native_path(source).c_str(), mode), 0);
		ASSERT_TRUE(xr_platform::copy_file(source, copy));
		struct stat st;
		ASSERT_EQ(::stat(xr_platform::native_path(copy).c_str(), &st), 0);
		// The mask drops the file type bits, which st_mode holds beside the permissions.
		EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
		// Both go before the next round: copy_file would refuse the leftover copy, and a rewritten
		// source should start without the previous mode.
		fs::remove(xr_platform::native_path(copy));
		fs::remove(xr_platform::native_path(source));
	}
}
#endif
