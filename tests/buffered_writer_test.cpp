// A file written through a small window holds exactly the bytes the same writes make in memory.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "core/xr_buffered_writer.h"
#include "core/xr_file_system.h"
#include "core/xr_file_writer.h"
#include "core/xr_record_block.h"
#include "core/xr_writer.h"
#include "tests/test_support.h"

namespace {

// Counts up from 1, so in the short blocks used here each byte differs from the others and a lost,
// repeated or shifted byte shows in the comparison.
std::vector<uint8_t> counting_bytes(size_t n)
{
	std::vector<uint8_t> bytes(n);
	std::iota(bytes.begin(), bytes.end(), uint8_t(1));
	return bytes;
}

// Takes the base writer, so that one script can run unchanged on the memory writer and on the
// buffered one.
struct write_script {
	const char* name;
	std::function<void(xr_writer&)> write;
};

const write_script k_scripts[] = {
	{"nothing", [](xr_writer&) {}},
	{"values filling the window exactly and beyond",
		[](xr_writer& w) {
			// Nine values make 36 bytes: a window of 16 is full after four values and one of 32
			// after eight, with the ninth going past it.
			for (uint32_t i = 0; i < 9; ++i)
				w.write_u32(0x01010101u * i);
		}},
	{"chunks patched far behind the window",
		[](xr_writer& w) {
			// Chunk 1 stays open around the other two, so its size is known only after more than
			// 100 bytes have followed its header.
			w.open_chunk(1);
			w.open_chunk(2);
			for (uint16_t i = 0; i < 40; ++i)
				w.write_u16(i);
			w.close_chunk();
			w.open_chunk(3);
			w.write_cstr("a name longer than the window");
			w.close_chunk();
			w.close_chunk();
		}},
	{"a block larger than the window, inside a chunk",
		[](xr_writer& w) {
			// The single byte and the 8-byte chunk header put the block at offset 9, off any
			// window boundary.
			w.write_u8(7);
			w.open_chunk(9);
			const auto block = counting_bytes(100);
			w.write_raw(block.data(), block.size());
			w.write_u8(8);
			w.close_chunk();
		}},
	{"records written in blocks, in place or staged",
		[](xr_writer& w) {
			// Two bytes in front make some 6-byte records straddle a multiple of 16, such as the
			// one at offsets 14 to 19.
			w.write_u16(0xabcd);
			write_records(w, 50, 6, [](size_t i, uint8_t* out) {
				for (size_t b = 0; b < 6; ++b)
					out[b] = uint8_t(i * 7 + b);
			});
		}},
	{"a seek back, then writes past the old end",
		[](xr_writer& w) {
			const auto block = counting_bytes(40);
			w.write_raw(block.data(), block.size());
			// The 60 bytes written from offset 3 end at 63, which is 23 past the old end.
			w.seek(3);
			for (uint32_t i = 0; i < 15; ++i)
				w.write_u32(0xf0f0f0f0u + i);
			w.seek(1);
			w.write_u8(0xee);
			// Skips offsets 2 and 3, which must keep their earlier bytes. The script ends at
			// position 5 in a file of 63 bytes, so tell and size have to differ.
			w.seek(w.tell() + 2);
			w.write_u8(0xdd);
		}},
};

class buffered_writer_test : public testing::TestWithParam<size_t> {
protected:
	void SetUp() override
	{
		xr_file_system::instance().clear();
		xr_file_system::instance().define_alias("$dest$", folder.str(), "");
	}
	void TearDown() override { xr_file_system::instance().clear(); }

	temp_folder folder;
};

} // namespace

TEST_P(buffered_writer_test, file_holds_what_the_same_writes_make_in_memory)
{
	const size_t window = GetParam();
	for (const write_script& script : k_scripts) {
		SCOPED_TRACE(script.name);
		xr_memory_writer expected;
		script.write(expected);

		xr_buffered_writer w(xr_file_system::instance().open_writer("$dest$", "level"), window);
		script.write(w);
		EXPECT_EQ(w.tell(), expected.tell());
		EXPECT_EQ(w.size(), expected.size());
		std::unique_ptr<xr_file_writer> file = w.finish();
		ASSERT_TRUE(file->commit());
		EXPECT_EQ(read_whole_file(folder.path() / "level"),
			std::string(reinterpret_cast<const char*>(expected.data()), expected.size()));
	}
}

// A window of 1 is smaller than nearly every write, while 1 << 20 holds each script whole.
INSTANTIATE_TEST_SUITE_P(windows, buffered_writer_test, testing::Values(size_t(1), size_t(16), size_t(32), size_t(1) << 20),
	[](const testing::TestParamInfo<size_t>& info) { return "window_" + std::to_string(info.param); });

TEST(buffered_writer, misuse_is_fatal)
{
	const char* fatal = "\\[bug\\] assertion failed at xr_buffered_writer:";
	temp_folder folder;
	xr_file_system::instance().clear();
	xr_file_system::instance().define_alias("$dest$", folder.str(), "");
	xr_buffered_writer w(xr_file_system::instance().open_writer("$dest$", "level"), 16);
	w.write_u32(1);
	// Only 4 bytes exist, so 5 lies past the end. The death test runs the call in a child process,
	// which leaves w usable for finish below.
	EXPECT_DEATH(w.seek(5), fatal);
	auto file = w.finish();
	EXPECT_DEATH(w.write_u8(1), fatal);
	xr_file_system::instance().clear();
}
