#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "core/xr_reading_file.h"
#include "merge/merge_level_cform.h"
#include "world/xr_gamemtls_lib.h"

// The material library is game data: the collision step opens it and the format reads it.

namespace {
constexpr const char* k_game_materials_file = "gamemtl.xr";
}

bool load_game_materials(const xr_file_system& fs, xr_gamemtls_lib& library)
{
	auto r = fs.open_reader("$game_data$", k_game_materials_file);
	if (!r)
		return false;
	const reading_file_scope reading("game data", k_game_materials_file, *r);
	library.load(*r);
	return true;
}
