/*
 * Turns a command's level argument into a folder behind a file-system alias, and writes the
 * commands' text output. Problems are thrown as inspect_stop with a message for the user. A bare
 * level name is looked up through $game_levels$, so open_game_folders() has to run before
 * locate_level() for such names.
 */
#include "inspect/level_location.h"

#include "core/xr_file_system.h"
#include "core/xr_file_writer.h"
#include "core/xr_platform.h"

namespace {

bool is_folder(const std::string& path)
{
	xr_platform::file_attributes attributes;
	return xr_platform::get_attributes(path, attributes) && attributes.folder;
}

bool is_file(const std::string& path)
{
	xr_platform::file_attributes attributes;
	return xr_platform::get_attributes(path, attributes) && !attributes.folder;
}

} // namespace

void open_game_folders()
{
	// A missing description file is no error: initialize() runs just when the file is there.
	if (is_file(xr_file_system::k_description_file) && !xr_file_system::instance().initialize())
		throw inspect_stop{std::string("can't initialize file system from ") + xr_file_system::k_description_file};
}

std::string locate_level(const std::string& arg, const char* alias)
{
	xr_file_system& fs = xr_file_system::instance();
	// "maps/l01" is a path because of its slash; "l01" is one if the current folder holds a folder
	// of that name, and otherwise a level under $game_levels$.
	const bool plain_path = arg.find_first_of("/\\") != std::string::npos || is_folder(arg);
	if (plain_path) {
		fs.define_alias(alias, arg, "");
	} else {
		if (!fs.find_alias("$game_levels$"))
			throw inspect_stop{arg + " is no folder, and there is no $game_levels$ to look it up in "
				"(fsterrastitch.ltx in the current folder)"};
		fs.define_alias(alias, "$game_levels$", arg);
	}
	const std::string path = fs.find_alias(alias)->path;
	// Shown in the system's own form.
	if (!is_folder(path))
		throw inspect_stop{"no level folder " + xr_platform::native_path(path)};
	return xr_platform::native_path(path);
}

void write_text_file(const std::string& path, const std::string& text)
{
	auto w = xr_file_system::instance().open_writer(path);
	if (!w)
		throw inspect_stop{"can't write " + path};
	w->write_raw(text.data(), text.size());
	// The write counts as done once commit() succeeds, so its result is checked too.
	if (!w->commit())
		throw inspect_stop{"can't write " + path};
}
