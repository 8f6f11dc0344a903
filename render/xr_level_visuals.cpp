#include "render/xr_level_visuals.h"

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "render/xr_level_section.h"
#include "render/xr_ogf_v3.h"
#include "render/xr_ogf_v4.h"

namespace {

// The unit:line each fatal report of this unit names, fixed while the code around it moves.
constexpr fatal_site k_no_visuals = {"xr_level_visuals", 20};
constexpr fatal_site k_no_model_header = {"xr_level_visuals", 28};
constexpr fatal_site k_unknown_model_version = {"xr_level_visuals", 36};

constexpr uint32_t k_chunk_visuals = 3;

} // namespace

// Every layout keeps the visuals in chunk 3.
void xr_level_visuals::load(xr_reader& whole_level_file, uint32_t)
{
	auto chunk = open_section(whole_level_file, k_chunk_visuals);
	check_at(chunk.has_value(), k_no_visuals);
	xr_chunk_sequence numbered(*chunk);
	for (uint32_t id = 0;; ++id) {
		auto m = numbered.open(id);
		if (!m)
			break;
		// Peeks at the format version, the header's first byte, to pick the class.
		if (m->find_chunk(ogf_chunk_header) == 0)
			report_fatal_at(k_unexpected_code_path, k_no_model_header);
		uint8_t format_version = m->read_u8();
		std::unique_ptr<xr_ogf> model;
		if (format_version == 4)
			model = std::make_unique<xr_ogf_v4>();
		else if (format_version == 3)
			model = std::make_unique<xr_ogf_v3>();
		else
			report_fatal_at(k_unexpected_code_path, k_unknown_model_version);
		model->load(*m);
		models.push_back(std::move(model));
	}
}

void xr_level_visuals::save(xr_writer& w) const
{
	w.open_chunk(k_chunk_visuals);
	for (size_t id = 0; id < models.size(); ++id) {
		w.open_chunk(uint32_t(id));
		models[id]->save(w);
		w.close_chunk();
	}
	w.close_chunk();
}
