#pragma once

#include <optional>
#include <string>
#include <vector>

#include "merge/merge_manifest.h"
#include "merge/merge_step.h"
#include "terrastitch/world_steps.h"

// The manifest of a world: level i of the plan is input i. Each step's report (every merge's
// record counts, the digests of the files read and of the file written) is noted as it comes;
// write describes what no step did (copies, level.ltx) and writes the manifest into $dest_level$
// as the run's last file.
class world_manifest {
public:
	void add_step(const char* file_name, const world_step_report& report);
	void write(const world_run& run) const;

	// The manifest of the run from the reports, the files no step described not yet listed.
	merge_manifest build(const world_run& run) const;

private:
	struct noted_merge {
		file_fate fate;
		step_record_counts records;
		step_file_digests digests;
	};
	struct noted_step {
		std::string file_name;
		// Index i for merge i (0 unused).
		std::vector<noted_merge> merges;
		std::optional<file_digest> written;
	};
	std::vector<noted_step> steps_;
};

// The options of a world's run: "-plan world.ltx -ai 8", with -remove_fake where the plan asks.
std::string world_options_text(const world_plan& plan);
