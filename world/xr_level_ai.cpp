#include "world/xr_level_ai.h"

#include <cmath>
#include <cstring>

#include "core/xr_log.h"
#include "core/xr_reader.h"
#include "core/xr_writer.h"

namespace {

// A fixed line, so that a refused version reads the same in every build's log.
constexpr unsigned k_version_check_line = 186;

[[noreturn]] void refuse_version(uint32_t version, const char* action, uint32_t lowest)
{
	log_msg("level.ai: version %u cannot be %s; versions %u to %u can", version, action, lowest,
		k_ai_newest_version);
	report_fatal(k_assertion_failed, "xr_level_ai", k_version_check_line);
}

// Gathers many small writes into one: a map of millions of nodes writes a handful of values each.
class batch_writer final : public xr_writer {
public:
	explicit batch_writer(xr_writer& target) : target_(target) {}
	~batch_writer() override { flush(); }

	void write_raw(const void* data, size_t size) override
	{
		if (used_ + size > sizeof(buffer_))
			flush();
		if (size > sizeof(buffer_)) {
			target_.write_raw(data, size);
			return;
		}
		std::memcpy(buffer_ + used_, data, size);
		used_ += size;
	}
	void seek(uint64_t) override { xr_fatal(k_unexpected_code_path); }
	uint64_t tell() override { return target_.tell() + used_; }
	void flush()
	{
		target_.write_raw(buffer_, used_);
		used_ = 0;
	}

private:
	xr_writer& target_;
	uint8_t buffer_[64 * 1024];
	size_t used_ = 0;
};

uint32_t read_u24(xr_reader& r)
{
	const uint32_t low = r.read_u16();
	return low | uint32_t(r.read_u8()) << 16;
}

void write_u24(batch_writer& w, uint32_t v)
{
	w.write_u16(uint16_t(v));
	w.write_u8(uint8_t(v >> 16));
}

void load_node(xr_reader& r, xr_ai_node& node, bool wide)
{
	r.read_raw(node.link_data.data(), node.link_data.size());
	node.attribute1 = r.read_u16();
	node.attribute2 = wide ? r.read_u16() : node.attribute1;
	node.attribute3 = r.read_u16();
	node.packed_position = read_u24(r);
	node.height = r.read_u16();
}

// On the batch writer itself, so that its small writes are direct calls.
void save_node(batch_writer& w, const xr_ai_node& node, bool wide)
{
	w.write_raw(node.link_data.data(), node.link_data.size());
	w.write_u16(node.attribute1);
	if (wide)
		w.write_u16(node.attribute2);
	w.write_u16(node.attribute3);
	write_u24(w, node.packed_position);
	w.write_u16(node.height);
}

} // namespace

uint32_t ai_row_length(const bbox3f& box, float cell_size)
{
	const float rows = std::floor((box.max.z - box.min.z) / cell_size + 1.501f);
	if (!(rows >= 1.0f))
		return 0;
	return rows >= 4294967295.0f ? UINT32_MAX : uint32_t(rows);
}

void check_ai_output_version(uint32_t version)
{
	if (!is_ai_output_version(version))
		refuse_version(version, "written", k_ai_oldest_output_version);
}

void xr_level_ai::load(xr_reader& r)
{
	version = r.read_u32();
	if (version < k_ai_oldest_version || version > k_ai_newest_version)
		refuse_version(version, "read", k_ai_oldest_version);
	const uint32_t node_count = r.read_u32();
	cell_size = r.read_f32();
	height_range = r.read_f32();
	box = r.read_bbox3f();
	if (version >= k_ai_first_identifier_version) {
		for (uint32_t& word : identifier)
			word = r.read_u32();
	}
	update_row_length();
	nodes.clear();
	border_nodes.clear();
	if (version < k_ai_first_node_version)
		return;
	const bool wide = version >= k_ai_wide_node_version;
	const size_t node_bytes = wide ? k_ai_wide_node_bytes : k_ai_node_bytes;
	if (node_count > r.remaining() / node_bytes) {
		log_msg("level.ai: %u nodes of %zu bytes do not fit in the %zu bytes left in the file", node_count,
			node_bytes, r.remaining());
		xr_fatal(k_assertion_failed);
	}
	nodes.resize(node_count);
	for (xr_ai_node& node : nodes)
		load_node(r, node, wide);
}

void xr_level_ai::save(xr_writer& w) const
{
	check_ai_output_version(version);
	xr_check(nodes.size() <= UINT32_MAX);
	w.write_u32(version);
	w.write_u32(uint32_t(nodes.size()));
	w.write_f32(cell_size);
	w.write_f32(height_range);
	w.write_bbox3f(box);
	if (version >= k_ai_first_identifier_version) {
		for (uint32_t word : identifier)
			w.write_u32(word);
	}
	const bool wide = version >= k_ai_wide_node_version;
	batch_writer batch(w);
	for (const xr_ai_node& node : nodes)
		save_node(batch, node, wide);
}

vec3f xr_level_ai::node_position(const xr_ai_node& node) const
{
	// A map whose box and cell size give no rows cannot place its nodes.
	xr_check(row_length != 0);
	vec3f p;
	p.x = box.min.x + float(node.packed_position / row_length) * cell_size;
	p.y = box.min.y + float(node.height) * k_ai_height_step * height_range;
	p.z = box.min.z + float(node.packed_position % row_length) * cell_size;
	return p;
}

void xr_level_ai::update_row_length() { row_length = ai_row_length(box, cell_size); }

void xr_level_ai::find_border_nodes()
{
	border_nodes.clear();
	for (size_t i = 0; i < nodes.size(); ++i) {
		if (!nodes[i].has_free_link())
			continue;
		const vec3f p = node_position(nodes[i]);
		if (p.x - box.min.x < k_ai_border_width || p.x - box.max.x > -k_ai_border_width
			|| p.z - box.min.z < k_ai_border_width || p.z - box.max.z > -k_ai_border_width)
			border_nodes.push_back(uint32_t(i));
	}
	log_msg("found %d border nodes", int(border_nodes.size()));
}

void xr_level_ai::check_links(const char* which) const
{
	for (size_t i = 0; i < nodes.size(); ++i) {
		for (unsigned slot = 0; slot < k_ai_link_slots; ++slot) {
			const uint32_t target = nodes[i].link(slot);
			if (target != k_ai_no_link && target >= nodes.size()) {
				log_msg("level.ai: %s node %zu link %u names node %u, beyond the %zu nodes of the map", which, i,
					slot, target, nodes.size());
				xr_fatal(k_assertion_failed);
			}
		}
	}
}
