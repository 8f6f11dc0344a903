/*
 * Describes files by size and content hash and writes the merge's manifest from those
 * descriptions. Folder walks give paths with '/' between folders, which are turned back into
 * file-system paths for hashing. Digests the steps already took are reused, so those files are not
 * read again. The manifest lists what the destination folder holds at that moment, so it has to be
 * written after the other files are in place.
 */
#include "merge/manifest_files.h"

#include <algorithm>
#include <cstdint>

#include "core/xr_buffered_writer.h"
#include "core/xr_content_hash.h"
#include "core/xr_file_system.h"
#include "core/xr_file_system_detail.h"
#include "core/xr_file_writer.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"

namespace {

// Depth-first walk; inside is the path walked so far, empty at the top and ending in '/' below it.
// A folder that cannot be listed adds nothing.
void collect_files(const std::string& folder, const std::string& inside, std::vector<std::string>& found)
{
	std::vector<std::string> names;
	if (!xr_platform::list_folder(folder, names))
		return;
	// Makes the result independent of the order in which the system lists names.
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		const std::string entry = path_in_folder(folder, name);
		xr_platform::file_attributes attributes;
		// The attributes are those of the link itself, so a linked folder is listed as an entry
		// and not entered; a link back to an outer folder cannot make the walk endless.
		if (xr_platform::get_link_attributes(entry, attributes) && attributes.folder && !attributes.symlink)
			collect_files(entry, inside + name + "/", found);
		else
			found.push_back(inside + name);
	}
}

} // namespace

bool describe_file(const std::string& path, manifest_file& file, std::string& error)
{
	// Read a block at a time from the system's cache: a mapping would make every page of the file
	// the process's own while it is hashed, beside what the steps side by side hold.
	static constexpr size_t k_block = 1 << 20;
	auto fail = [&](const std::string& reason) {
		error = "can't read \"" + xr_platform::native_path(path) + "\": " + reason;
		return false;
	};
	xr_platform::file_kind refused = xr_platform::file_kind::regular;
	// As every read of the merge: a link out of the game's folders is not followed.
	xr_platform::link_fence fence{xr_file_system::instance().game_folders(), {}, {}};
	const int fd = xr_platform::open_read(path, &refused, &fence);
	if (fd < 0) {
		// The most specific reason comes first; the system's last error is used only when neither
		// the fence nor the kind of file explains the refusal.
		if (!fence.link.empty())
			return fail("\"" + fence.link + "\" is a link to \"" + fence.target + "\", outside the game's folders");
		if (refused != xr_platform::file_kind::regular)
			return fail(std::string("it is ") + file_system_detail::file_kind_name(refused) + ", not a file");
		return fail(xr_platform::last_error_text());
	}
	uint64_t size = 0;
	bool ok = xr_platform::file_size(fd, size);
	// A small file gets a block of just its own size. An empty one gets no buffer, skips the loop
	// and has the digest of no bytes.
	std::vector<uint8_t> block(size_t(std::min<uint64_t>(size, k_block)));
	xr_content_hash hash;
	// A file of 2.5 MiB is read as 1, 1 and 0.5 MiB.
	for (uint64_t left = size; ok && left > 0;) {
		const size_t n = size_t(std::min<uint64_t>(left, k_block));
		// A failed read ends the loop, and the hash it fed is never taken.
		ok = xr_platform::read_exact(fd, block.data(), n);
		hash.update(block.data(), n);
		left -= n;
	}
	// The error text is fetched before the file is closed, as closing could replace the system's
	// last error.
	const std::string reason = ok ? std::string() : xr_platform::last_error_text();
	xr_platform::close_file(fd);
	if (!ok)
		return fail(reason);
	file.size = size;
	file.hash = hash.digest();
	return true;
}

std::vector<std::string> files_in_folder(const std::string& folder)
{
	std::vector<std::string> found;
	collect_files(folder, "", found);
	return found;
}

std::string path_in_folder(const std::string& folder, const std::string& inside)
{
	std::string path = folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
	path += inside;
	// Only the appended part is converted, the folder stays as given: "out/" and "terrain/a.dds"
	// give "out/terrain\a.dds".
	std::replace(path.begin() + ptrdiff_t(path.size() - inside.size()), path.end(), '/', '\\');
	return path;
}

file_digest digest_of_file(const std::string& path)
{
	manifest_file file;
	std::string error;
	if (!describe_file(path, file, error))
		stop_for_system("%s", error.c_str());
	return {file.size, file.hash};
}

std::vector<manifest_file> describe_folder(const std::string& folder, const std::vector<manifest_file>& known)
{
	std::vector<manifest_file> files;
	for (const std::string& inside : files_in_folder(folder)) {
		// The manifest cannot hold its own hash. Only one directly in the folder is skipped, as a
		// deeper one has a longer path.
		if (inside == k_manifest_file)
			continue;
		// Paths must match exactly, so known entries need the same '/' form. A known entry whose
		// file is not in the folder is dropped.
		auto it = std::find_if(known.begin(), known.end(), [&](const manifest_file& f) { return f.path == inside; });
		if (it != known.end()) {
			files.push_back(*it);
			continue;
		}
		const file_digest digest = digest_of_file(path_in_folder(folder, inside));
		files.push_back({inside, digest.size, digest.hash});
	}
	return files;
}

manifest_input describe_input(const std::string& name, const vec3f& shift, const char* alias,
	const std::vector<std::pair<std::string, file_digest>>& read, const std::vector<std::string>& read_otherwise)
{
	const xr_file_system& fs = xr_file_system::instance();
	manifest_input input{name, shift, 0, 0, {}};
	for (const auto& [file_name, digest] : read)
		input.files.push_back({file_name, digest.size, digest.hash});
	for (const std::string& file_name : read_otherwise) {
		if (!fs.regular_file_present(alias, file_name))
			continue;
		const file_digest digest = digest_of_file(fs.path_in(alias, file_name));
		input.files.push_back({file_name, digest.size, digest.hash});
	}
	// The total size and the hash cover both groups of files, so they are taken once the list is
	// complete.
	for (const manifest_file& f : input.files)
		input.size += f.size;
	input.hash = files_hash(input.files);
	return input;
}

void write_manifest(merge_manifest manifest)
{
	xr_file_system& fs = xr_file_system::instance();
	log_progress("%s", k_manifest_file);
	// The steps described the level files they wrote; the copies and level.ltx are read here.
	manifest.files = describe_folder(fs.path_in("$dest_level$"), manifest.files);
	const std::string text = save_manifest(manifest);
	std::unique_ptr<xr_file_writer> file = fs.open_writer("$dest_level$", k_manifest_file);
	if (!file)
		stop_run("can't save %s!", k_manifest_file);
	xr_buffered_writer w(std::move(file));
	w.write_raw(text.data(), text.size());
	// The buffered writer hands the file back when finished, and only then is it committed.
	file = w.finish();
	if (!file->commit())
		stop_run("can't save %s!", k_manifest_file);
}
