/*
 * Loads the manifest kept in a merged folder and sets it against the files there now. The
 * comparison strikes each listed file off as it turns up on disk, so what is left on the list at
 * the end is missing.
 */
#include "inspect/folder_manifest.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/xr_file_system.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "inspect/level_location.h"
#include "merge/manifest_files.h"

merge_manifest read_folder_manifest(const char* alias, const std::string& folder)
{
	const xr_file_system& fs = xr_file_system::instance();
	std::string error;
	std::unique_ptr<xr_reader> r = fs.try_open_reader(fs.path_in(alias, k_manifest_file), error);
	if (!r) {
		// An empty error is taken to mean that the file is absent; any other text is passed on as
		// the reason.
		if (error.empty())
			throw inspect_stop{"there is no " + std::string(k_manifest_file) + " in " + folder + ": only a merge writes one"};
		throw inspect_stop{error};
	}
	merge_manifest manifest;
	if (!load_manifest(reinterpret_cast<const char*>(r->data()), r->size(), manifest, error))
		throw inspect_stop{xr_platform::native_path(fs.path_in(alias, k_manifest_file)) + " cannot be read: " + error};
	return manifest;
}

std::vector<manifest_difference> compare_with_manifest(const merge_manifest& manifest, const std::string& folder_path)
{
	// Points into manifest.files instead of copying; a path listed twice keeps its first entry.
	std::map<std::string, const manifest_file*> listed;
	for (const manifest_file& f : manifest.files)
		listed.emplace(f.path, &f);
	std::vector<std::string> present = files_in_folder(folder_path);
	present.erase(std::remove(present.begin(), present.end(), std::string(k_manifest_file)), present.end());

	std::vector<manifest_difference> differences;
	for (const std::string& path : present) {
		auto it = listed.find(path);
		if (it == listed.end()) {
			differences.push_back({manifest_difference::kind::added, path, {}, {}, {}});
			continue;
		}
		manifest_difference d{manifest_difference::kind::changed, path, *it->second, {path}, {}};
		// Struck off before the file is read, so an unreadable or changed file is not reported as
		// missing too.
		listed.erase(it);
		if (!describe_file(path_in_folder(folder_path, path), d.found, d.reason))
			d.what = manifest_difference::kind::unreadable;
		else if (d.found.size == d.listed.size && d.found.hash == d.listed.hash)
			continue;
		differences.push_back(std::move(d));
	}
	for (const auto& [path, file] : listed)
		differences.push_back({manifest_difference::kind::missing, path, *file, {}, {}});
	// The missing files were appended last, so only this sort gives path order.
	std::sort(differences.begin(), differences.end(),
		[](const manifest_difference& a, const manifest_difference& b) { return a.path < b.path; });
	return differences;
}
