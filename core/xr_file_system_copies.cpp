#include "core/xr_file_system.h"

#include <utility>
#include <vector>

#include "core/xr_file_system_detail.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_staged_copies.h"
#include "core/xr_step_context.h"
#include "core/xr_unfinished_files.h"

// Copies of textures and meshes: staged beside their destination, flushed together and put in
// place in their step's turn.

namespace {

using file_system_detail::file_kind_name;
using file_system_detail::stays_in_folder;
using file_system_detail::stop_on_link;
using xr_platform::io_error;

// The site the fatal report of a copied name leaving its folder has always named.
constexpr fatal_site k_copy_name_site = {"xr_file_system", 566};

std::string refused_source(xr_platform::file_kind refused)
{
	return std::string("the source is ") + file_kind_name(refused) + ", not a file";
}

} // namespace

bool xr_file_system::copy_to_temporary(const std::string& src_path, const std::string& dest_path,
	std::string& error, std::string& staged) const
{
	auto fail = [&](std::string reason) {
		error = std::move(reason);
		return false;
	};
	// Renaming a copy onto its own source would replace the file.
	if (same_file(src_path, dest_path))
		return fail("the destination is the source itself");
	std::string temporary = temporary_path(dest_path);
	xr_platform::file_kind refused = xr_platform::file_kind::regular;
	xr_platform::link_fence fence{game_folders_, {}, {}};
	// A staged copy may be made before its step's turn; until it is in place, a stop deletes it.
	auto copy = [&] {
		return unfinished_files::make(temporary, step_context::current(), [&] {
			const xr_platform::copy_flush flush =
				flushes_deferred() ? xr_platform::copy_flush::with_folder : xr_platform::copy_flush::later;
			return xr_platform::copy_file(src_path, temporary, &refused, flush, &fence);
		});
	};
	bool copied = copy();
	if (!copied && !fence.link.empty())
		stop_on_link(src_path, fence);
	// A temporary of this run at the name is an earlier copy onto the same destination, not yet in
	// place: this one gets a name of its own and goes in place after it.
	if (!copied && refused == xr_platform::file_kind::regular &&
		xr_platform::last_error() == io_error::already_exists && unfinished_files::holds(temporary)) {
		temporary = numbered_temporary_path(dest_path);
		copied = copy();
	}
	if (!copied && refused == xr_platform::file_kind::regular && xr_platform::last_error() == io_error::not_found) {
		// A name with a folder in it lands in that folder, made as a writer makes its folders.
		const size_t separator = dest_path.find_last_of("\\/");
		const std::string folder = separator == std::string::npos ? std::string() : dest_path.substr(0, separator);
		xr_platform::file_attributes attributes;
		if (!folder.empty() && !xr_platform::get_attributes(folder, attributes) && create_path(folder))
			copied = copy();
	}
	if (!copied) {
		if (refused != xr_platform::file_kind::regular)
			return fail(refused_source(refused));
		give_up_if_short(xr_platform::last_error());
		return fail(xr_platform::last_error_text());
	}
	staged = std::move(temporary);
	return true;
}

void xr_file_system::copy_resource(std::string_view src_alias, std::string_view file_name, std::string_view dest_alias,
	std::string_view new_name) const
{
	stage_resource_copy(src_alias, file_name, dest_alias, new_name);
	commit_copies();
}

void xr_file_system::stage_resource_copy(std::string_view src_alias, std::string_view file_name,
	std::string_view dest_alias, std::string_view new_name) const
{
	stage_copy(usable_copy(src_alias, file_name, dest_alias, new_name));
}

bool xr_file_system::stage_copy_if_present(std::string_view src_alias, std::string_view file_name,
	std::string_view dest_alias, std::string_view new_name) const
{
	const copy_paths paths = usable_copy(src_alias, file_name, dest_alias, new_name);
	// Looked at here, where the copy is asked for, so that only sources that are there are staged.
	xr_platform::file_kind refused = xr_platform::file_kind::regular;
	const int fd = xr_platform::open_read(paths.source, &refused);
	if (fd < 0) {
		if (refused == xr_platform::file_kind::regular && xr_platform::last_error() == io_error::not_found)
			return false;
		stop_copy(paths.source, paths.destination,
			refused != xr_platform::file_kind::regular ? refused_source(refused) : xr_platform::last_error_text());
	}
	xr_platform::close_file(fd);
	stage_copy(paths);
	return true;
}

xr_file_system::copy_paths xr_file_system::usable_copy(std::string_view src_alias, std::string_view file_name,
	std::string_view dest_alias, std::string_view new_name) const
{
	const bool src_defined = find_alias(src_alias) != nullptr;
	const std::string_view dest_name = new_name.empty() ? file_name : new_name;
	copy_paths paths{path_in(src_alias, file_name), path_in(dest_alias, dest_name)};
	if (!src_defined || !find_alias(dest_alias))
		stop_copy(paths.source, paths.destination, "no folder is defined for " + std::string(src_defined ? dest_alias : src_alias));
	for (std::string_view name : {file_name, dest_name}) {
		if (!stays_in_folder(name)) {
			log_msg("refusing to copy \"%.*s\": the name leaves its folder", int(name.size()), name.data());
			report_fatal_at(k_assertion_failed, k_copy_name_site);
		}
	}
	return paths;
}

void xr_file_system::stage_copy(const copy_paths& paths) const
{
	staged_copies& pending = pending_copies();
	if (pending.size() >= k_pending_copy_limit)
		commit_copies();
	if (copy_notes_)
		copy_notes_->push_back({paths.source, {}, paths.destination});
	if (copies_within_in_place_) {
		auto folder_of = [](std::string_view path) { return path.substr(0, path.find_last_of("\\/") + 1); };
		if (folder_of(paths.source) == folder_of(paths.destination)) {
			// The file itself goes in place, renamed: the folder keeps no copy under its old name.
			if (paths.source != paths.destination)
				pending.push_back({paths.source, paths.source, paths.destination});
			return;
		}
	}
	std::string error, temporary;
	if (!copy_to_temporary(paths.source, paths.destination, error, temporary))
		stop_copy(paths.source, paths.destination, error);
	pending.push_back({paths.source, std::move(temporary), paths.destination});
}

staged_copies& xr_file_system::pending_copies() const
{
	step_context* step = step_context::current();
	return step ? step->copies() : copies_outside_steps_;
}

void xr_file_system::commit_copies() const
{
	staged_copies& pending = pending_copies();
	if (pending.empty())
		return;
	// Flushed beside other steps' work, put in place in the step's turn (now, for a step run alone).
	at_turn([copies = flush_copies(pending, !flushes_deferred())] { place_copies(copies); });
}
