/*
 * Pins down the byte layout and cursor rules of xr_memory_writer by comparing its buffer with
 * hand-written bytes. The cases cover chunk framing, overwriting after a seek, value encoding,
 * formatted text and the misuses that must abort.
 */
#include <gtest/gtest.h>

#include "core/xr_writer.h"

using bytes = std::vector<uint8_t>;

TEST(xr_writer, empty_chunk_is_eight_bytes)
{
	xr_memory_writer w;
	w.open_chunk(5);
	w.close_chunk();
	EXPECT_EQ(w.buffer(), (bytes{5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(xr_writer, outer_chunk_size_covers_nested_chunk)
{
	xr_memory_writer w;
	w.open_chunk(1);
	w.write_u16(0xbeef);
	w.open_chunk(2);
	w.write_u32(7);
	w.close_chunk();
	w.close_chunk();
	// The outer size 14 is 2 bytes of u16, 8 of inner header and 4 of inner payload; a chunk's own
	// header is not counted.
	EXPECT_EQ(w.buffer(), (bytes{1, 0, 0, 0, 14, 0, 0, 0, 0xef, 0xbe, 2, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0}));
	EXPECT_EQ(w.tell(), w.size());
}

TEST(xr_writer, seek_back_overwrites_in_place)
{
	xr_memory_writer w;
	w.write_u32(0x11111111);
	w.write_u32(0x22222222);
	w.seek(0);
	w.write_u32(0x33333333);
	// Writing after a seek moves the cursor but neither truncates nor grows the buffer.
	EXPECT_EQ(w.size(), 8u);
	EXPECT_EQ(w.tell(), 4u);
	EXPECT_EQ(w.buffer(), (bytes{0x33, 0x33, 0x33, 0x33, 0x22, 0x22, 0x22, 0x22}));
	w.write_raw(nullptr, 0);
	EXPECT_EQ(w.tell(), 4u);
	EXPECT_EQ(w.size(), 8u);
}

TEST(xr_writer, values_and_strings_are_little_endian)
{
	xr_memory_writer w;
	w.write_cstr("");
	w.write_cstr("ab");
	w.write_f32(1.0f);
	w.write_s32(-2);
	w.write_vec3f({1.0f, 0.0f, -2.0f});
	EXPECT_EQ(w.buffer(), (bytes{0, 'a', 'b', 0, 0, 0, 0x80, 0x3f, 0xfe, 0xff, 0xff, 0xff, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0,
		0, 0, 0xc0}));
}

TEST(xr_writer, write_format_writes_text_without_terminator)
{
	xr_memory_writer w;
	w.write_format("%9s%-34s = %s\n", "", "key", "value");
	std::string text(reinterpret_cast<const char*>(w.data()), w.size());
	EXPECT_EQ(text, "         key                                = value\n");
	w.write_format("%s", "");
	EXPECT_EQ(w.size(), text.size());
}

TEST(xr_writer, misuse_is_fatal)
{
	const char* fatal = "\\[bug\\] assertion failed at xr_writer:";
	xr_memory_writer w;
	// EXPECT_DEATH runs its statement in a child process, so w is still empty here and later cases
	// start from an unchanged writer.
	EXPECT_DEATH(w.close_chunk(), fatal);
	EXPECT_DEATH(w.seek(1), fatal);
	std::string long_text(9000, 'x');
	EXPECT_DEATH(w.write_format("%s", long_text.c_str()), fatal);
	w.open_chunk(1);
	w.seek(0);
	EXPECT_DEATH(w.close_chunk(), fatal);
}
