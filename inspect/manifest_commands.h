#pragma once

// The commands that read a merged level's terrastitch.manifest; each takes the whole command line
// (its name is argv[1]) and returns the exit status; a usage or input problem throws inspect_stop.

// where MERGED FILE INDEX [--kind KIND] [--json]: which input a record of a merged file came from,
// and which record of it; 1 when the merge combined the records of that kind.
int run_where(int argc, const char* const* argv);
// verify MERGED [--json]: the folder against its manifest; 1 when a file is missing, changed or
// added since the merge.
int run_verify(int argc, const char* const* argv);

inline constexpr const char* k_manifest_commands_usage =
	"       terrastitch-inspect where MERGED FILE INDEX [--kind KIND] [--json]\n"
	"       terrastitch-inspect verify MERGED [--json]\n";
