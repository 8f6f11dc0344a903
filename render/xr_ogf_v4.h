#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/xr_geom_buf.h"
#include "render/xr_ogf.h"

struct ogf_desc_stamp {
	std::string name;
	uint32_t time = 0;
};

// A model in the format of version 4, the format of every visual a level writes.
class xr_ogf_v4 : public xr_ogf {
public:
	void load(xr_reader& r) override;
	void save(xr_writer& w) const override;

	const std::string& texture() const { return texture_; }
	const std::string& shader() const { return shader_; }
	const std::string& desc_source() const { return desc_source_; }
	const std::vector<std::unique_ptr<xr_ogf_v4>>& children() const { return children_; }
	const xr_vbuf& vertices() const { return vertices_; }
	// What to draw with: a progressive model draws the part its first slide-window record names.
	const xr_ibuf& index_data() const { return is_progressive() ? index_view_ : indices_; }
	const xr_swibuf& swidata() const { return swidata_; }

	static constexpr uint32_t k_max_nesting = 64;

private:
	void load_header(xr_reader& r);
	void load_common(xr_reader& r);
	void load_geometry(xr_reader& r);
	void load_fastpath(xr_reader& r);
	void load_grouping(xr_reader& r);
	void load_progressive(xr_reader& r);
	void load_lod(xr_reader& r);
	void load_tree(xr_reader& r);
	void load_swi_ref(xr_reader& r);
	void report_unhandled_chunks(xr_reader& r) const;
	// Opens the chunk and marks it read.
	std::optional<xr_reader> open_chunk(const xr_reader& r, uint32_t id);

	void save_header(xr_writer& w) const;
	void save_common(xr_writer& w) const;
	void save_geometry(xr_writer& w) const;
	void save_fastpath(xr_writer& w) const;
	void save_grouping(xr_writer& w) const;
	void save_progressive(xr_writer& w) const;
	void save_lod(xr_writer& w) const;
	void save_tree(xr_writer& w) const;
	void save_swi_ref(xr_writer& w) const;

	std::string texture_;
	std::string shader_;
	std::string desc_source_;
	std::array<ogf_desc_stamp, 3> desc_stamps_;
	std::vector<std::unique_ptr<xr_ogf_v4>> children_;
	// How many models this one is nested in.
	uint32_t depth_ = 0;
	std::array<float, 5> tree_block1_{};
	std::array<float, 5> tree_block2_{};
	xr_vbuf vertices_;
	xr_ibuf indices_;
	xr_swibuf swidata_;
	xr_ibuf index_view_;
};
