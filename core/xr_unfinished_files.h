#pragma once

#include <functional>
#include <string>
#include <vector>

// Temporaries not yet in place, of every step, with the step that made each (its context,
// core/xr_step_context.h; null outside a step): whole files being written and copies staged, and
// the folders a step made before its turn. A stop removes them all, so a stopped run leaves what a
// run of one step after another would have left, whatever steps were running beside the one that
// stopped.
namespace unfinished_files {

// Runs make, which makes the file at path (true when it did), and records the path; after a stop
// nothing is made and false returned.
bool make(const std::string& path, const void* maker, const std::function<bool()>& make);
// The temporary is in place or deleted.
void forget(const std::string& path);
// True while the temporary is recorded: made by this run and not yet in place.
bool holds(const std::string& path);
// The same for a folder a step makes before its turn: removed at a stop unless the step gets its
// turn first (keep_folders_of).
bool make_folder(const std::string& path, const void* maker, const std::function<bool()>& make);
// The folders the step made stay: it has its turn, and runs as it would alone.
void keep_folders_of(const void* maker);
// The stop's cleanup: deletes every recorded temporary, then the recorded folders, and refuses new
// ones until reopen (for a harness that carries on after a stop).
void delete_all();
void reopen();
// True from delete_all to reopen: nothing may be made meanwhile, folders included.
bool stopped();
// Deletes what the step made and has not put in place or kept: a step dropped to run again alone.
void delete_made_by(const void* maker);

} // namespace unfinished_files
