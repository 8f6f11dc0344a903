/*
 * Keeps the level's text and parses each newly appended part into sections.
 */
#include "core/xr_level_ltx.h"

#include "core/xr_reader.h"

void xr_level_ltx::load_text(const xr_reader& reader)
{
	size_t start = text_.size();
	text_.append(reinterpret_cast<const char*>(reader.data()), reader.size());
	// The pointers are taken after the append, which may move the text.
	if (!ini_.parse(text_.data() + start, text_.data() + text_.size(), "embedded"))
		ini_.clear();
}
