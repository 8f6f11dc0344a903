/*
 * Stages texture copies, skipping a repeat of a destination's latest source.
 */
#include "merge/texture_copier.h"

#include "core/xr_file_system.h"
#include "merge/left_out_files.h"

void texture_copier::copy(const std::string& name, const char* dest_alias, const std::string& new_name)
{
	std::string& last = last_source_[std::string(dest_alias) + '\n' + new_name];
	if (last == name)
		return;
	// Recorded before the attempt, so a missing source requested again in succession is reported
	// once.
	last = name;
	if (left_out_.files().stage_copy_if_present(src_alias_, name, dest_alias, new_name))
		++copied_;
	else
		left_out_.missing(level_, level_file_, src_alias_, name);
}
