/*
 * Takes staged copies from temporary to destination in two steps: flush_copies brings the
 * temporaries to the disk and empties the caller's list, then place_copies renames them in list
 * order. In both, a refusal by the system ends in stop_copy.
 */
#include "core/xr_staged_copies.h"

#include <utility>
#include <vector>

#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_unfinished_files.h"

void stop_copy(const std::string& source, const std::string& destination, const std::string& reason)
{
	stop_for_system("can't copy \"%s\" to \"%s\": %s", xr_platform::native_path(source).c_str(),
		xr_platform::native_path(destination).c_str(), reason.c_str());
}

staged_copies flush_copies(staged_copies& pending, bool flush)
{
	std::vector<std::string> temporaries;
	temporaries.reserve(pending.size());
	for (const staged_copy& copy : pending)
		temporaries.push_back(copy.temporary);
	if (flush && !temporaries.empty() && !xr_platform::flush_files(temporaries)) {
		// Before its turn, a step short of room or memory throws here with pending still filled,
		// instead of stopping the run.
		give_up_if_short(xr_platform::last_error());
		const staged_copy first = pending.front();
		stop_copy(first.source, first.destination, xr_platform::last_error_text());
	}
	return std::exchange(pending, {});
}

void place_copies(const staged_copies& copies)
{
	// A failure leaves the copies not yet in place to the stop, which deletes their temporaries.
	for (const staged_copy& copy : copies) {
		if (!xr_platform::rename_file(copy.temporary, copy.destination))
			stop_copy(copy.source, copy.destination, xr_platform::last_error_text());
		// Forgotten only after the rename, so a stop before it still finds the temporary recorded.
		unfinished_files::forget(copy.temporary);
	}
}
