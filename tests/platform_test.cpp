#include "core/xr_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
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
	return folder.str() + "\\" + name;
}

bool write_bytes(const std::string& path, const std::string& bytes)
{
	int fd = xr_platform::create_write(path);
	bool ok = fd >= 0 && xr_platform::write_all(fd, bytes.data(), bytes.size());
	xr_platform::close_file(fd);
	return ok;
}

std::string read_bytes(const std::string& path)
{
	int fd = xr_platform::open_read(path);
	uint64_t size = 0;
	if (fd < 0 || !xr_platform::file_size(fd, size)) {
		xr_platform::close_file(fd);
		return "<unreadable>";
	}
	std::string bytes(size, '\0');
	bool ok = xr_platform::read_exact(fd, bytes.data(), bytes.size());
	xr_platform::close_file(fd);
	return ok ? bytes : "<short>";
}

TEST(xr_platform, native_path_translates_separators_and_drops_trailing_ones)
{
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
	temp_folder folder;
	ASSERT_TRUE(xr_platform::create_folder(in(folder, "sub")));
	ASSERT_TRUE(write_bytes(in(folder, "sub\\file"), "x"));

	EXPECT_LT(xr_platform::open_read(in(folder, "missing")), 0);
	EXPECT_EQ(xr_platform::last_error(), io_error::not_found);
	EXPECT_LT(xr_platform::create_write(in(folder, "missing\\file")), 0);
	EXPECT_EQ(xr_platform::last_error(), io_error::not_found);
	EXPECT_FALSE(xr_platform::create_folder(in(folder, "sub")));
	EXPECT_EQ(xr_platform::last_error(), io_error::already_exists);
	EXPECT_FALSE(xr_platform::remove_folder(in(folder, "sub")));
	EXPECT_EQ(xr_platform::last_error(), io_error::not_empty);
	EXPECT_LT(xr_platform::open_read(in(folder, "sub")), 0);
	EXPECT_TRUE(fs::is_regular_file(folder.path() / "sub" / "file"));
}

TEST(xr_platform, writes_of_several_mib_arrive_whole_and_in_order)
{
	temp_folder folder;
	std::string bytes((5u << 20) / 2 + 7, '\0');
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
	ASSERT_TRUE(write_bytes(in(folder, "long.dds"), "older and longer"));
	EXPECT_TRUE(xr_platform::copy_file(in(folder, "short.dds"), in(folder, "copy.dds")));
	EXPECT_EQ(read_bytes(in(folder, "copy.dds")), "new");
	EXPECT_FALSE(xr_platform::copy_file(in(folder, "short.dds"), in(folder, "long.dds")));
	EXPECT_EQ(xr_platform::last_error(), io_error::already_exists);
	EXPECT_EQ(read_bytes(in(folder, "long.dds")), "older and longer");
	EXPECT_FALSE(xr_platform::copy_file(in(folder, "short.dds"), in(folder, "short.dds")));
	EXPECT_EQ(read_bytes(in(folder, "short.dds")), "new");
	EXPECT_FALSE(xr_platform::copy_file(in(folder, "missing.dds"), in(folder, "other.dds")));
	EXPECT_EQ(xr_platform::last_error(), io_error::not_found);
	EXPECT_FALSE(fs::exists(folder.path() / "other.dds"));
	if (can_create_symlinks(folder.path())) {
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
	ASSERT_TRUE(xr_platform::set_read_only(in(folder, "a.dds"), true));
	ASSERT_TRUE(xr_platform::set_read_only(in(folder, "b.dds"), true));

	EXPECT_TRUE(xr_platform::copy_file(in(folder, "a.dds"), in(folder, "copy.dds")));
	xr_platform::file_attributes attributes;
	ASSERT_TRUE(xr_platform::get_attributes(in(folder, "copy.dds"), attributes));
	EXPECT_FALSE(attributes.read_only);
	ASSERT_TRUE(xr_platform::copy_file(in(folder, "b.dds"), in(folder, "copy.dds.new")));
	EXPECT_TRUE(xr_platform::rename_file(in(folder, "copy.dds.new"), in(folder, "copy.dds")));
	EXPECT_EQ(read_bytes(in(folder, "copy.dds")), "second");
	ASSERT_TRUE(xr_platform::get_attributes(in(folder, "a.dds"), attributes));
	EXPECT_TRUE(attributes.read_only);
	for (const char* name : {"a.dds", "b.dds"})
		xr_platform::set_read_only(in(folder, name), false);
}

TEST(xr_platform, empty_read_only_folder_is_removed)
{
	temp_folder folder;
	ASSERT_TRUE(xr_platform::create_folder(in(folder, "locked")));
	ASSERT_TRUE(xr_platform::set_read_only(in(folder, "locked"), true));
	EXPECT_TRUE(xr_platform::remove_folder(in(folder, "locked")));
	EXPECT_FALSE(fs::exists(folder.path() / "locked"));
}

// Names travel as UTF-8 and reach the disk as the characters they spell.
TEST(xr_platform, names_beyond_ascii_round_trip)
{
	temp_folder folder;
	const std::string folder_name = "\xc3\x9c" "bersicht";
	const std::string file_name = "\xd1\x83\xd1\x80\xd0\xbe\xd0\xb2\xd0\xb5\xd0\xbd\xd1\x8c.dds";
	ASSERT_TRUE(xr_platform::create_folder(in(folder, folder_name)));
	ASSERT_TRUE(write_bytes(in(folder, folder_name + "\\" + file_name), "bytes"));
	const fs::path on_disk = folder.path() / fs::path(u8"\u00dcbersicht") /
		fs::path(u8"\u0443\u0440\u043e\u0432\u0435\u043d\u044c.dds");
	EXPECT_TRUE(fs::is_regular_file(on_disk));

	std::vector<std::string> names;
	ASSERT_TRUE(xr_platform::list_folder(in(folder, folder_name), names));
	EXPECT_EQ(names, std::vector<std::string>{file_name});
	EXPECT_EQ(read_bytes(in(folder, folder_name + "\\" + file_name)), "bytes");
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
	EXPECT_FALSE(xr_platform::process_running(999999999));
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
	EXPECT_TRUE(xr_platform::flush_to_disk(fd));
	EXPECT_TRUE(xr_platform::close_checked(fd));
	EXPECT_EQ(read_bytes(in(folder, "level.~tmp")), "bytes");
	EXPECT_LT(xr_platform::create_new(in(folder, "level.~tmp")), 0);
	EXPECT_EQ(xr_platform::last_error(), io_error::already_exists);
	EXPECT_EQ(read_bytes(in(folder, "level.~tmp")), "bytes");
}
