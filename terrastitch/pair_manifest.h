#pragma once

#include <optional>
#include <string>
#include <vector>

#include "merge/merge_manifest.h"
#include "merge/merge_step.h"

struct merge_run;

// The manifest of a merge of two levels: the parent is input 0, the child input 1. The steps'
// reports (record counts, the digests of the files read and written) are noted as they come; write
// describes what no step did (copies, level.ltx) and writes the manifest into $dest_level$ as the
// run's last file.
class pair_manifest {
public:
	void add_step(const char* file_name, const step_report& report);
	void write(const merge_run& run) const;

	// The manifest of the run from the reports, the files no step described not yet listed.
	merge_manifest build(const merge_run& run) const;

private:
	struct noted_step {
		std::string file_name;
		file_fate fate;
		step_record_counts records;
		step_file_digests digests;
	};
	std::vector<noted_step> steps_;
};

// What one merge of a step did to the merged file's records: a child's file taken alone begins the
// file; a merge notes the parent's records first where parent_first (the parent is an input as
// read), then the child's after them, with its main sector folded where the level step folded it.
// A parent's copy taken unread names its input.
void note_step_records(file_records& file, file_fate fate, const step_record_counts& records, size_t parent_input,
	bool parent_first, size_t child_input, const std::optional<level_renumbering>& renumbering);

// The options of a pair merge as its command line gives them: "-parent a -child b -x 42 -y 0 -z 0 -ai 8".
std::string pair_options_text(const merge_run& run);
