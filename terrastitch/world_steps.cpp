#include "terrastitch/world_steps.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "core/xr_file_system.h"
#include "core/xr_log.h"
#include "core/xr_platform.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "merge/ai_grid_join.h"
#include "terrastitch/terrastitch.h"

namespace {

constexpr const char* k_root_alias = k_world_root_alias;

bool is_ai_step(const merge_step_entry& step) { return std::string_view(step.file_name) == "level.ai"; }

// A merged level main file's shader list keeps the merge's own numbering (the lightmap offset, the
// remapping): merged again, it is first read back as the chain's next merge would read it. The
// other formats append the child's records (a collision form holds each level's apart until it is
// saved, and merges on as its file would), and their merged object is the file read back.
bool read_back_before_merging_again(const merge_step_entry& step) { return std::string_view(step.file_name) == "level"; }

xr_level_ai& ai_map_of(step_object& loaded) { return static_cast<step_object_of<xr_level_ai>&>(loaded).object; }

// The world merged so far, read back as the chain's next merge reads the level the last one wrote;
// the bytes never reach the disk.
std::unique_ptr<step_object> read_back(const xr_file_system& fs, step_object& merged, step_factory create,
	const char* file_name)
{
	std::vector<uint8_t> bytes;
	{
		xr_memory_writer w;
		merged.save(w);
		bytes = w.buffer();
	}
	xr_temp_reader r(std::move(bytes));
	return load_level_file(fs, create, r, "$parent_level$", file_name);
}

// The world's file of one step as the merges build it.
class world_file {
public:
	world_file(const merge_step_entry& step, xr_file_system& fs) : step_(step), fs_(fs) {}

	// The root's file, or null; the geometry steps take what the pre-pass read.
	void start(std::unique_ptr<step_object> preloaded, bool preloaded_step)
	{
		if (preloaded_step)
			object_ = std::move(preloaded);
		else
			root_unread_ = fs_.regular_file_present(k_root_alias, step_.file_name);
	}

	bool present() const { return object_ || root_unread_; }

	// The world so far as merge i's parent, read where the chain would have read it.
	step_object* parent_for_merge()
	{
		if (root_unread_) {
			object_ = load_level_file(fs_, step_.create, k_root_alias, step_.file_name);
			root_unread_ = false;
			if (object_ && ai_)
				note_ai_level(0, ai_map_of(*object_).nodes.size(), ai_map_of(*object_).box);
		} else if (merged_unread_ && read_back_before_merging_again(step_)) {
			object_ = read_back(fs_, *object_, step_.create, step_.file_name);
		}
		merged_unread_ = false;
		return object_.get();
	}

	// The child merged into the world (or the world begun by it), with the facts the merge learnt.
	void take(std::unique_ptr<step_object> child, step_facts& facts)
	{
		if (object_)
			facts += object_->merge_child(*child);
		else
			object_ = std::move(child);
		merged_unread_ = true;
	}

	// The child merged into the world object by the caller.
	void merged() { merged_unread_ = true; }

	// The level.ai step keeps each level's place in the merged map: its nodes follow the earlier
	// levels', and its box is its own map's where it was placed.
	void track_ai() { ai_ = true; }
	void note_ai_level(size_t level, size_t nodes, const bbox3f& box)
	{
		areas_.push_back({first_node_, nodes, box});
		area_levels_.push_back(level);
		first_node_ += nodes;
	}
	const std::vector<ai_level_area>& areas() const { return areas_; }
	size_t level_of_node(uint32_t node) const
	{
		size_t k = 0;
		while (k + 1 < areas_.size() && node >= areas_[k + 1].first)
			++k;
		return area_levels_[k];
	}
	std::vector<uint64_t> ai_nodes_by_level(size_t levels) const
	{
		std::vector<uint64_t> nodes(levels);
		for (size_t k = 0; k < areas_.size(); ++k)
			nodes[area_levels_[k]] = areas_[k].count;
		return nodes;
	}

	// The merged object, not written.
	std::unique_ptr<step_object> release() { return std::move(object_); }

	// Written once: the merged object (its digest handed back), or the root's file copied through
	// as the chain copies it.
	std::optional<file_digest> save()
	{
		if (object_)
			return save_merged_file(fs_, std::move(object_), step_.file_name);
		if (root_unread_)
			fs_.copy_resource(k_root_alias, step_.file_name, "$dest_level$");
		return std::nullopt;
	}

private:
	const merge_step_entry& step_;
	xr_file_system& fs_;
	std::unique_ptr<step_object> object_;
	// The root's file, not read while no level merges into it.
	bool root_unread_ = false;
	// The object holds a merge not yet written: the next merge reads it back first.
	bool merged_unread_ = false;
	bool ai_ = false;
	std::vector<ai_level_area> areas_;
	std::vector<size_t> area_levels_;
	size_t first_node_ = 0;
};

// The textures and meshes a step copies, merge by merge: the chain's next level holds only what its
// merge copies again (from the level before it, or from the child), so what an earlier merge copied
// and this one does not take along goes, as the chain's level would lack it.
class step_copies {
public:
	explicit step_copies(xr_file_system& fs) : fs_(fs) {}
	void begin_merge()
	{
		notes_.clear();
		fs_.note_copies(&notes_);
	}
	void end_merge()
	{
		fs_.note_copies(nullptr);
		std::set<std::string> copied, taken;
		for (const staged_copy& note : notes_) {
			copied.insert(note.destination);
			taken.insert(note.source);
		}
		for (const std::string& path : before_) {
			if (!taken.count(path) && !copied.count(path))
				remove(path);
		}
		before_ = std::move(copied);
	}
	// A merge whose child lacks the file copies nothing.
	void merge_without_copies()
	{
		for (const std::string& path : before_)
			remove(path);
		before_.clear();
	}

private:
	static void remove(const std::string& path)
	{
		if (!xr_platform::delete_file(path))
			stop_for_system("can't delete \"%s\", which the merged level no longer names: %s",
				xr_platform::native_path(path).c_str(), xr_platform::last_error_text().c_str());
	}

	xr_file_system& fs_;
	std::vector<staged_copy> notes_;
	std::set<std::string> before_;
};

// The world's and the child's records as they go into a merge, for the manifest.
void count_kept(step_record_counts& records, const step_object* parent, const step_object& child)
{
	records.child_merged = child.count_records();
	if (parent)
		records.parent_merged = parent->count_records();
}

// The level.ai step's process and merge of level i, as the pair merge's but with every earlier
// level's border nodes judged against that level's own box; the links are counted per seam.
step_facts merge_ai_level(world_file& world, step_object* parent, std::unique_ptr<step_object> child, size_t level,
	const run_settings& settings, world_step_report& report)
{
	xr_level_ai& map = ai_map_of(*child);
	xr_level_ai* parent_map = parent ? &ai_map_of(*parent) : nullptr;
	bbox3f placed = map.box;
	placed.min += settings.shift;
	placed.max += settings.shift;
	const size_t nodes = map.nodes.size();
	step_facts facts = join_ai_grids(parent_map, map, settings.shift, settings.ai_version, &world.areas());
	count_kept(report.merges[level].records, parent, *child);
	if (parent_map) {
		std::vector<ai_stitch> stitches;
		facts += append_ai_map(*parent_map, map, &stitches);
		std::vector<seam_link>& seams = report.seams[level];
		for (const ai_stitch& s : stitches) {
			const size_t earlier = world.level_of_node(s.parent_node);
			auto at = std::find_if(seams.begin(), seams.end(), [&](const seam_link& l) { return l.earlier >= earlier; });
			if (at == seams.end() || at->earlier != earlier)
				at = seams.insert(at, {earlier, 0, {}});
			at->links += s.to_child || s.to_parent;
			at->stitches.push_back(s);
		}
		world.merged();
	} else {
		world.take(std::move(child), facts);
	}
	world.note_ai_level(level, nodes, placed);
	return facts;
}

} // namespace

std::string chain_parent_name(const world_plan& plan, size_t merge)
{
	return merge <= 1 ? plan.levels[0].name : plan.out + "_" + std::to_string(merge - 1);
}

world_run make_world_run(const world_plan& plan, std::string dest_name, xr_file_system& fs)
{
	world_run run;
	run.plan = &plan;
	run.files = &fs;
	run.dest_name = std::move(dest_name);
	run.merges.resize(plan.levels.size());
	for (size_t i = 1; i < plan.levels.size(); ++i) {
		run_settings& settings = run.merges[i].settings;
		settings.shift = plan.levels[i].shift;
		settings.ai_version = plan.ai_version;
		settings.remove_fake = plan.remove_fake;
		settings.parent_name = chain_parent_name(plan, i);
		settings.child_name = plan.levels[i].name;
		run.merges[i].files = &fs;
	}
	run.geom.resize(plan.levels.size());
	run.geomx.resize(plan.levels.size());
	return run;
}

void define_world_aliases(const world_run& run, size_t merge)
{
	const world_plan& plan = *run.plan;
	const size_t i = merge < 1 ? 1 : merge;
	define_level_aliases(*run.files, i == 1 ? plan.levels[0].name : run.dest_name, plan.levels[i].name, run.dest_name);
	run.files->define_alias(k_root_alias, "$game_levels$", plan.levels[0].name);
}

bool scan_world_geometry(world_run& run)
{
	const size_t levels = run.plan->levels.size();
	for (const merge_step_entry& step : merge_steps()) {
		if (!read_by_pre_pass(step))
			continue;
		const bool geomx = step.inputs & input_geomx_vertices;
		const geometry_file which = geomx ? geometry_file::geomx : geometry_file::geom;
		std::vector<std::unique_ptr<step_object>>& files = geomx ? run.geomx : run.geom;
		log_progress("%s", step.file_name);
		for (size_t k = 0; k < levels; ++k) {
			define_world_aliases(run, k);
			files[k] = load_level_file(*run.files, step.create, k == 0 ? "$parent_level$" : "$child_level$", step.file_name);
		}
		if (!geomx && !files[0])
			return false;
		// Merge i's parent is the world of the levels before it: their buffers follow one another.
		geometry_buffers before;
		bool parent_has_file = false;
		for (size_t i = 0; i < levels; ++i) {
			if (i > 0 && files[i])
				record_geometry_counts(which, parent_has_file ? &before : nullptr, buffers_of(*files[i]),
					run.merges[i].counts);
			if (files[i]) {
				const geometry_buffers own = buffers_of(*files[i]);
				before.vertex_buffers += own.vertex_buffers;
				before.index_buffers += own.index_buffers;
				before.slide_window_buffers += own.slide_window_buffers;
				parent_has_file = true;
			}
		}
	}
	return true;
}

world_step_report run_world_step(const merge_step_entry& step, world_run& run, bool save)
{
	const size_t levels = run.plan->levels.size();
	const bool required = step.rule == missing_file::stops;
	const bool preloaded = read_by_pre_pass(step);
	std::vector<std::unique_ptr<step_object>>* pre_pass =
		preloaded ? (step.inputs & input_geomx_vertices ? &run.geomx : &run.geom) : nullptr;
	xr_file_system& fs = *run.files;
	world_step_report report;
	report.merges.resize(levels);
	report.seams.resize(levels);
	log_progress("%s", step.file_name);

	world_file world(step, fs);
	define_world_aliases(run, 1);
	world.start(pre_pass ? std::move((*pre_pass)[0]) : nullptr, preloaded);
	report.levels_with_file = world.present();
	if (is_ai_step(step))
		world.track_ai();
	step_copies copies(fs);
	bool world_begun = false;
	for (size_t i = 1; i < levels; ++i) {
		define_world_aliases(run, i);
		step_report& merge = report.merges[i];
		std::unique_ptr<step_object> child = pre_pass ? std::move((*pre_pass)[i])
													  : load_level_file(fs, step.create, "$child_level$", step.file_name);
		if (!child) {
			if (required)
				stop_run("can't load %s for child location", step.file_name);
			merge.result = step_result::child_missing;
			if (save)
				copies.merge_without_copies();
			if (world.present()) {
				merge.fate = file_fate::parent_copied;
				warn(merge.facts, "%s", one_level_file_warning(step.file_name, merge.fate).c_str());
			}
			continue;
		}
		++report.levels_with_file;
		step_object* parent = world.parent_for_merge();
		if (!parent && required)
			stop_run("can't load %s for parent location", step.file_name);
		merge.fate = parent ? file_fate::merged : file_fate::child_alone;
		if (!parent)
			warn(merge.facts, "%s", one_level_file_warning(step.file_name, merge.fate).c_str());
		merge.records.child_read = child->count_records();
		merge.digests.child = child->read_digest;
		if (parent && !world_begun) {
			merge.records.parent_read = parent->count_records();
			merge.digests.parent = parent->read_digest;
		}
		world_begun = true;
		log_progress("...process %s", run.plan->levels[i].name.c_str());
		if (save)
			copies.begin_merge();
		const merge_run& inputs = run.merges[i];
		if (is_ai_step(step)) {
			merge.facts += merge_ai_level(world, parent, std::move(child), i, inputs.settings, report);
		} else {
			step_output output = child->process_child(parent, inputs_of(step, inputs));
			merge.facts += output.facts;
			if (output.renumbering)
				run.merges[i].renumbering = std::move(output.renumbering);
			count_kept(merge.records, parent, *child);
			world.take(std::move(child), merge.facts);
		}
		merge.records.merged = parent ? parent->count_records() : merge.records.child_merged;
		// The next merge finds this one's copies where the chain's would find them.
		if (save) {
			fs.commit_copies();
			copies.end_merge();
		}
	}
	if (is_ai_step(step))
		report.ai_nodes = world.ai_nodes_by_level(levels);
	if (save)
		report.written = world.save();
	else
		report.unsaved = world.release();
	return report;
}
