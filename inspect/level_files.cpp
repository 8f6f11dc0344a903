/*
 * Loads the files of one level folder into a level_files. A loader checks that the file exists,
 * opens it, notes its path in g_reading, parses it and clears the note. An absent file gives null
 * or an empty optional, while one that exists but will not open throws inspect_error. Files wanted
 * just for their counts are parsed the same way, reduced to a listed_file and dropped. g_reading
 * is the state the loaders share: when parsing does not finish, it still names the file for
 * whoever reports the failure.
 */
#include "inspect/level_files.h"

#include <algorithm>
#include <type_traits>

#include "core/xr_file_system.h"
#include "core/xr_reader.h"
#include "entities/xr_ai_way.h"
#include "entities/xr_entity_factory.h"
#include "world/xr_build_lights.h"
#include "world/xr_level_env_mod.h"
#include "world/xr_level_fog_vol.h"
#include "world/xr_level_hom.h"
#include "world/xr_level_ps_static.h"
#include "world/xr_level_snd_env.h"
#include "world/xr_level_snd_static.h"
#include "world/xr_level_som.h"
#include "world/xr_level_wallmarks.h"

namespace {

// Set after a file is opened and cleared once its parse returns, so an exception thrown in between
// leaves the path in place; main() prints it when memory runs out. There is one string for the
// whole process, so loads must run one at a time.
std::string g_reading;

// load_level_files() and level_files::loaded() both use these names, which keeps a loaded file and
// the question about it in step. A new member of level_files needs a name here, a load and a
// branch in loaded().
constexpr std::string_view k_level = "level";
constexpr std::string_view k_geom = "level.geom";
constexpr std::string_view k_geomx = "level.geomx";
constexpr std::string_view k_cform = "level.cform";
constexpr std::string_view k_ai = "level.ai";
constexpr std::string_view k_graph = "level.graph";
constexpr std::string_view k_gct = "level.gct";
constexpr std::string_view k_details = "level.details";
constexpr std::string_view k_spawn = "level.spawn";


std::string reading(const std::string& alias, std::string_view name)
{
	return xr_file_system::instance().path_in(alias, name);
}

// Null means the file is absent, which callers treat as normal. Asking for existence first is what
// tells that case from a file that is there but will not open.
std::unique_ptr<xr_reader> open_existing(const std::string& alias, std::string_view name)
{
	const xr_file_system& fs = xr_file_system::instance();
	if (!fs.file_exists(alias, name))
		return nullptr;
	auto r = fs.open_reader(alias, name);
	if (!r)
		throw inspect_error(reading(alias, name) + ": the file is there but cannot be read");
	return r;
}

// The common path for a format class with a default constructor and load(). Null when the file is
// absent.
template <class T> std::unique_ptr<T> load_file(const std::string& alias, std::string_view name)
{
	auto r = open_existing(alias, name);
	if (!r)
		return nullptr;
	g_reading = reading(alias, name);
	auto object = std::make_unique<T>();
	// The spawn object must have its class configuration before load() runs, so this cannot move
	// below the call.
	if constexpr (std::is_same_v<T, xr_level_spawn>)
		object->config = entity_config::of_game(xr_file_system::instance());
	object->load(*r);
	g_reading.clear();
	return object;
}

// Decided at compile time: a type with no version member takes the second return, so the same
// count_records() template serves formats with and without a version.
template <class T> std::optional<uint32_t> version_of(const T& object)
{
	if constexpr (requires { object.version; })
		return uint32_t(object.version);
	return std::nullopt;
}

// A file of placed records: how many.
template <class T> listed_file count_records(const T& list)
{
	// The name stays empty here; list_file() fills it in, as the record type alone does not know
	// its file.
	return {{}, version_of(list), {{"records", list.records.size()}}, false};
}

// A plain overload wins over the template above for this type, which keeps its records in several
// lists. Lists of 3 and 5 records are reported as 8 lights.
listed_file count_records(const xr_build_lights& lights)
{
	uint64_t n = 0;
	for (const auto& list : lights.lists)
		n += list.records.size();
	return {{}, std::nullopt, {{"lights", n}}, false};
}

listed_file count_records(const xr_level_game& game)
{
	return {{}, std::nullopt, {{"ways", game.ways.size()}, {"points", game.game_points.size()}}, false};
}

listed_file count_records(const xr_level_snd_env& env)
{
	return {{}, std::nullopt, {{"environments", env.names.size()}, {"vertices", env.vertices.size()},
		{"faces", env.faces.size()}}, false};
}

// The parsed object lives until the end of the if, so just its counts stay in memory. An absent
// file adds no entry.
template <class T> void list_file(level_files& f, std::string_view name)
{
	if (auto object = load_file<T>(f.alias, name)) {
		listed_file listed = count_records(*object);
		listed.name = name;
		f.other_files.push_back(std::move(listed));
	}
}

} // namespace

// The version is taken from the first four bytes before parsing, because the loaded object no
// longer tells which layout the file had. Without the file, version is left as the caller set it.
std::unique_ptr<xr_level_cform> load_level_cform(const std::string& alias, uint32_t& version)
{
	auto r = open_existing(alias, k_cform);
	if (!r)
		return nullptr;
	g_reading = reading(alias, k_cform);
	version = r->read_u32();
	// load() reads the version itself, so it has to start from the beginning again.
	r->seek(0);
	auto cform = std::make_unique<xr_level_cform>();
	cform->load(*r);
	g_reading.clear();
	return cform;
}

const std::string& file_being_read() { return g_reading; }

std::unique_ptr<xr_level_ai> load_level_ai(const std::string& alias) { return load_file<xr_level_ai>(alias, k_ai); }

namespace {

struct cform_header {
	uint32_t vertices;
	bbox3f box;
};

// Reads the front of the file and stops, so asking for the box or the vertex count does not cost a
// parse of the whole collision form.
std::optional<cform_header> load_cform_header(const std::string& alias)
{
	auto r = open_existing(alias, k_cform);
	if (!r)
		return std::nullopt;
	g_reading = reading(alias, k_cform);
	// Every version starts with its version, the vertex and face counts and the box.
	cform_header header;
	r->read_u32();
	header.vertices = r->read_u32();
	// The face count is read to step over it; the box follows.
	r->read_u32();
	header.box = r->read_bbox3f();
	g_reading.clear();
	return header;
}

} // namespace

std::optional<bbox3f> load_level_cform_box(const std::string& alias)
{
	const auto header = load_cform_header(alias);
	return header ? std::optional(header->box) : std::nullopt;
}

std::optional<uint32_t> load_level_cform_vertices(const std::string& alias)
{
	const auto header = load_cform_header(alias);
	return header ? std::optional(header->vertices) : std::nullopt;
}

std::unique_ptr<xr_build_lights> load_build_lights(const std::string& alias)
{
	return load_file<xr_build_lights>(alias, "build.lights");
}

std::unique_ptr<xr_level_game> load_level_game(const std::string& alias)
{
	return load_file<xr_level_game>(alias, "level.game");
}

std::unique_ptr<xr_level_snd_static> load_level_snd_static(const std::string& alias)
{
	return load_file<xr_level_snd_static>(alias, "level.snd_static");
}

std::unique_ptr<xr_level> load_level_main(const std::string& alias) { return load_file<xr_level>(alias, k_level); }

bool has_class_config()
{
	return xr_file_system::instance().file_exists("$game_config$", "system.ltx");
}

bool level_files::exists(std::string_view file_name) const
{
	return xr_file_system::instance().file_exists(alias, file_name);
}

// Knows the files that have a member of their own. For a file that is just counted, such as
// level.game, the answer is false even when it was read; exists() is the question to ask there.
bool level_files::loaded(std::string_view file_name) const
{
	if (file_name == k_level)
		return level != nullptr;
	if (file_name == k_geom)
		return geom != nullptr;
	if (file_name == k_geomx)
		return geomx != nullptr;
	if (file_name == k_cform)
		return cform != nullptr;
	if (file_name == k_ai)
		return ai != nullptr;
	if (file_name == k_graph)
		return graph != nullptr;
	if (file_name == k_gct)
		return gct != nullptr;
	if (file_name == k_details)
		return details != nullptr;
	if (file_name == k_spawn)
		return spawn != nullptr;
	return false;
}

level_files load_level_files(const std::string& alias)
{
	level_files f;
	f.alias = alias;
	f.level = load_file<xr_level>(alias, k_level);
	f.geom = load_file<xr_level_geom>(alias, k_geom);
	f.geomx = load_file<xr_level_geom>(alias, k_geomx);
	// Not load_file(), since the file's own version has to be kept next to the object.
	f.cform = load_level_cform(alias, f.cform_version);
	f.ai = load_file<xr_level_ai>(alias, k_ai);
	f.graph = load_file<xr_level_graph>(alias, k_graph);
	f.gct = load_file<xr_level_gct>(alias, k_gct);
	f.details = load_file<xr_level_details>(alias, k_details);
	f.class_config = has_class_config();
	f.spawn = load_file<xr_level_spawn>(alias, k_spawn);
	// Text; its map and bounds are the collision step's to write.
	if (f.exists("level.ltx"))
		f.other_files.push_back({"level.ltx", std::nullopt, {}, true});
	// The order of these calls is the order of other_files, and so of the last lines of the
	// summary.
	list_file<xr_build_lights>(f, "build.lights");
	list_file<xr_level_game>(f, "level.game");
	list_file<xr_level_env_mod>(f, "level.env_mod");
	list_file<xr_level_fog_vol>(f, "level.fog_vol");
	list_file<xr_level_hom>(f, "level.hom");
	list_file<xr_level_som>(f, "level.som");
	list_file<xr_level_ps_static>(f, "level.ps_static");
	list_file<xr_level_snd_static>(f, "level.snd_static");
	list_file<xr_level_snd_env>(f, "level.snd_env");
	list_file<xr_level_wallmarks>(f, "level.wallmarks");
	return f;
}
