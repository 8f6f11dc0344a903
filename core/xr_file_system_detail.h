#pragma once

#include <string>
#include <string_view>

#include "core/xr_platform.h"

// What the parts of the file system (core/xr_file_system*.cpp) share; no caller of the file system
// needs it.
namespace file_system_detail {

// Names inside a folder come from level data (texture names): one that is absolute, names a drive
// or climbs with ".." would read or write outside the folder its alias names.
bool stays_in_folder(std::string_view name);
// A link out of the game is refused at the read itself, whoever reads: what it names is not the
// game's to hand on.
[[noreturn]] void stop_on_link(const std::string& path, const xr_platform::link_fence& fence);
// "a regular file", "a folder", ...: what was found at a path.
const char* file_kind_name(xr_platform::file_kind kind);

} // namespace file_system_detail
