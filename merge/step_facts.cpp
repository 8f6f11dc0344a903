/*
 * Gathers what merge steps report: warn formats, prints and records one warning, and operator+=
 * folds one step's counts and lines into a running total.
 */
#include "merge/step_facts.h"

#include <cstdarg>
#include <cstdio>

#include "core/xr_log.h"

step_facts& step_facts::operator+=(const step_facts& other)
{
	parent_ai_nodes += other.parent_ai_nodes;
	child_ai_nodes += other.child_ai_nodes;
	stitch_links += other.stitch_links;
	child_ai_nodes_on_parent += other.child_ai_nodes_on_parent;
	fake_faces_removed += other.fake_faces_removed;
	textures_copied += other.textures_copied;
	meshes_copied += other.meshes_copied;
	warnings += other.warnings;
	left_out_shown += other.left_out_shown;
	left_out_held_back += other.left_out_held_back;
	// Appended behind the lines already held, so the order in which steps are added is the order
	// of the text.
	warning_lines.insert(warning_lines.end(), other.warning_lines.begin(), other.warning_lines.end());
	return *this;
}

void warn(step_facts& facts, const char* format, ...)
{
	char text[512];
	va_list args;
	va_start(args, format);
	// A message longer than 511 characters is cut, in the log and in the kept line alike.
	std::vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	log_msg("warning: %s", text);
	++facts.warnings;
	facts.warning_lines.emplace_back(text);
}
