// Golden bytes of the packed layouts, written out by hand from the bit layout each format documents:
// a bit moved in both load and save would still pass a round trip, not these.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/xr_reader.h"
#include "core/xr_writer.h"
#include "tests/level_test_bytes.h"
#include "world/xr_ai_node.h"
#include "world/xr_cform.h"
#include "world/xr_level_ai.h"
#include "world/xr_level_details.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes last_bytes(const bytes& file, size_t n)
{
	return bytes(file.end() - ptrdiff_t(n), file.end());
}

} // namespace

TEST(packed_layout, ai_node_links_23_bits_each_then_attributes_position_and_height)
{
	// Links 1, none, empty, 2: bit 0; bits 46-68 (the empty slot, all ones); bit 70.
	const bytes golden = {0x01, 0x00, 0x00, 0x00, 0x00, 0xc0, 0xff, 0xff, 0x5f, 0x00, 0x00, 0x00,
		0x34, 0x12, 0x78, 0x56, 0xbc, 0x9a, 0x0c, 0x0b, 0x0a, 0xf0, 0xde};
	xr_level_ai map;
	map.version = k_ai_wide_node_version;
	xr_ai_node& node = map.nodes.emplace_back();
	node.set_link(0, 1);
	node.set_link(1, 0);
	node.set_link(2, k_ai_no_link);
	node.set_link(3, 2);
	node.attribute1 = 0x1234;
	node.attribute2 = 0x5678;
	node.attribute3 = 0x9abc;
	node.packed_position = 0x0a0b0c;
	node.height = 0xdef0;
	const bytes file = saved(map);
	ASSERT_EQ(golden.size(), k_ai_wide_node_bytes);
	EXPECT_EQ(last_bytes(file, golden.size()), golden);

	xr_reader r(file.data(), file.size());
	xr_level_ai back;
	back.load(r);
	ASSERT_EQ(back.nodes.size(), 1u);
	EXPECT_EQ(back.nodes[0].link(0), 1u);
	EXPECT_EQ(back.nodes[0].link(1), 0u);
	EXPECT_EQ(back.nodes[0].link(2), k_ai_no_link);
	EXPECT_EQ(back.nodes[0].link(3), 2u);
}

TEST(packed_layout, cform_face_word_holds_material_in_14_bits_then_two_flags_then_the_sector)
{
	xr_cform form;
	for (int k = 0; k < 3; ++k)
		form.vertices.push_back({.p = {float(k), 0, 0}});
	cform_face& face = form.faces.emplace_back();
	face.v[0] = 0;
	face.v[1] = 2;
	face.v[2] = 1;
	// Material 0x1234 with the upper flag bit (bit 15), sector 0xbeef.
	face.packed = 0x1234 | 0x8000;
	face.set_sector(0xbeef);
	const bytes golden = {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x34, 0x92, 0xef, 0xbe};
	const bytes file = bytes_of([&](xr_writer& w) { form.save(w); });
	EXPECT_EQ(last_bytes(file, golden.size()), golden);
	EXPECT_EQ(face.material(), 0x1234u);
	EXPECT_EQ(face.sector(), 0xbeefu);
}

TEST(packed_layout, detail_slot_words_hold_height_span_and_four_6_bit_model_ids)
{
	// word0: height code 0xabc, span code 0x12, ids 5 and 6; word1: ids 7 and 8, carried bits 0xfffff.
	detail_slot slot;
	slot.word0 = 0x18512abc;
	slot.word1 = 0xfffff207;
	EXPECT_EQ(slot.height_code(), 0xabcu);
	EXPECT_EQ(slot.span_code(), 0x12u);
	for (unsigned k = 0; k < 4; ++k)
		EXPECT_EQ(slot.model_id(k), 5 + k) << k;

	detail_slot made;
	made.word0 = 0x12u << 12;
	made.word1 = 0xfffffu << 12;
	made.set_height_code(0xabc);
	for (unsigned k = 0; k < 4; ++k)
		made.set_model_id(k, 5 + k);
	EXPECT_EQ(made.word0, 0x18512abcu);
	EXPECT_EQ(made.word1, 0xfffff207u);
}
