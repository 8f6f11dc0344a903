#pragma once

#include <string>

#include "core/xr_ini_file.h"

class xr_reader;

// A level's level.ltx: the raw text and the sections parsed from it.
class xr_level_ltx {
public:
	// Appends the reader's whole range to the text and parses it as "embedded"; a text that does
	// not parse leaves no sections.
	void load_text(const xr_reader& reader);

	const std::string& text() const { return text_; }
	const xr_ini_file& ini() const { return ini_; }

private:
	std::string text_;
	xr_ini_file ini_;
};
