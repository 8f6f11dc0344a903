/*
 * Checks a merged level's folder against its manifest and lists what differs. run_verify locates
 * the level, reads the manifest and passes it with the folder's path to compare_with_manifest; the
 * text and the JSON report both word the result through difference_text. A single difference is
 * enough for the failing exit code.
 */
#include "inspect/manifest_commands.h"

#include <cstdio>
#include <string>

#include "core/xr_content_hash.h"
#include "core/xr_file_system.h"
#include "inspect/command_words.h"
#include "inspect/folder_manifest.h"
#include "inspect/inspect_text.h"
#include "inspect/level_location.h"

namespace {

struct verify_options {
	std::string level;
	bool json = false;
};

verify_options parse(int argc, const char* const* argv)
{
	verify_options o;
	level_words levels("verify", 1, "the merged level");
	command_words words(argc, argv, 2);
	while (words.next()) {
		if (words.word() == "--json")
			o.json = true;
		else
			levels.take(words.word());
	}
	o.level = levels.given()[0];
	return o;
}

const char* kind_word(manifest_difference::kind what)
{
	switch (what) {
	case manifest_difference::kind::missing: return "missing";
	case manifest_difference::kind::changed: return "changed";
	case manifest_difference::kind::added: return "added";
	case manifest_difference::kind::unreadable: return "unreadable";
	}
	// Reached only by a value outside the four kinds. The switch has no default, so compilers that
	// check enum switches can point out a new kind.
	return "changed";
}

std::string file_text(const manifest_file& f) { return std::to_string(f.size) + " bytes, hash " + hash_text(f.hash); }

std::string difference_text(const manifest_difference& d)
{
	const std::string head = std::string(kind_word(d.what)) + ": " + d.path;
	// The kind decides which fields are read: listed for missing and changed files, found for
	// changed ones alone, reason for unreadable ones.
	switch (d.what) {
	case manifest_difference::kind::missing: return head + " (the manifest lists " + file_text(d.listed) + ")";
	case manifest_difference::kind::changed:
		return head + " (" + file_text(d.found) + "; the manifest lists " + file_text(d.listed) + ")";
	case manifest_difference::kind::added: return head + " (not in the manifest)";
	case manifest_difference::kind::unreadable: return head + " (" + d.reason + ")";
	}
	return head;
}

} // namespace

int run_verify(int argc, const char* const* argv)
{
	const verify_options o = parse(argc, argv);
	open_game_folders();
	// The manifest and the path to compare are both looked up by the alias, so the level must be
	// located first.
	const std::string folder = locate_level(o.level, k_level_alias);
	const merge_manifest manifest = read_folder_manifest(k_level_alias, folder);
	const std::vector<manifest_difference> differences =
		compare_with_manifest(manifest, xr_file_system::instance().path_in(k_level_alias));
	std::string out;
	if (o.json) {
		out = "{\n  \"level\": " + json_string(folder) + ",\n  \"listed\": " + std::to_string(manifest.files.size()) +
			",\n  \"differences\": [";
		for (size_t i = 0; i < differences.size(); ++i) {
			const manifest_difference& d = differences[i];
			// detail is the full line of the text report, so it repeats kind and path, as in
			// "added: a.txt (not in the manifest)". The std::string is needed because two
			// character pointers cannot be added.
			out += std::string(i ? "," : "") + "\n    {\"what\": " + json_string(kind_word(d.what)) + ", \"file\": " +
				json_string(d.path) + ", \"detail\": " + json_string(difference_text(d)) + "}";
		}
		// With no differences the bracket closes at once as [], otherwise on a line of its own.
		out += std::string(differences.empty() ? "" : "\n  ") + "],\n  \"sound\": " + (differences.empty() ? "true" : "false") + "\n}\n";
	} else {
		for (const manifest_difference& d : differences)
			out += difference_text(d) + "\n";
		// The count here is of the files the manifest lists, not of the files found in the folder.
		if (differences.empty())
			out += folder + ": every one of the " + std::to_string(manifest.files.size()) +
				" files holds what the merge wrote, and nothing was added\n";
		else
			out += folder + ": " + std::to_string(differences.size()) + (differences.size() == 1 ? " file differs" : " files differ") +
				" from what the manifest lists (" + std::to_string(manifest.files.size()) + " files)\n";
	}
	std::fwrite(out.data(), 1, out.size(), stdout);
	return differences.empty() ? k_exit_passed : k_exit_failed;
}
