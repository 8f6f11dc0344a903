#pragma once

#include <string>
#include <vector>

#include "world/xr_cform.h"

// level.snd_env: the names of the sound environments (chunk 0) and a collision form (chunk 1)
// whose faces place them.
class xr_level_snd_env : public xr_cform {
public:
	xr_level_snd_env() = default;
	xr_level_snd_env(xr_level_snd_env&&) = default;
	xr_level_snd_env& operator=(xr_level_snd_env&&) = default;
	~xr_level_snd_env() override;

	// Both chunks must be there; an empty chunk 0 holds no names. The form's face lists are built.
	void load(xr_reader& r);
	void save(xr_writer& w) const;

	std::vector<std::string> names;
};
