#include "core/xr_reading_file.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "core/xr_reader.h"

namespace {

// Per thread: steps that run side by side each load their own files.
thread_local reading_file_scope* g_scope = nullptr;

// The last failed check of a reader or a record, until the fatal report takes it.
// Trivially destructible, as every thread-local value of the program: some systems' threads run the
// destructors of thread-locals after their storage is gone.
struct failed_read {
	const xr_reader* reader = nullptr;
	bool in_record = false;
	size_t record_offset = 0;
	// What the read expected; the texts are a few words ("4 bytes").
	std::array<char, 120> expected{};

	void expect(const std::string& text)
	{
		const size_t n = std::min(text.size(), expected.size() - 1);
		std::copy_n(text.begin(), n, expected.begin());
		expected[n] = '\0';
	}
};
static_assert(std::is_trivially_destructible_v<failed_read>);

// Made on first use: a program may read files while its own globals are still being set up.
failed_read& last_failed()
{
	static thread_local failed_read failed;
	return failed;
}

} // namespace

reading_file_scope::reading_file_scope(std::string_view level, std::string_view file_name, const xr_reader& file)
	: outer_(g_scope), level_(level), file_name_(file_name), file_(file)
{
	g_scope = this;
	last_failed() = {};
}

reading_file_scope::~reading_file_scope()
{
	g_scope = outer_;
	last_failed() = {};
}

void note_failed_read(const xr_reader& r, std::string expected)
{
	last_failed() = {&r, false, 0};
	last_failed().expect(expected);
}

void note_failed_record_read(size_t record_offset, std::string expected)
{
	last_failed() = {xr_reader::newest(), true, record_offset};
	last_failed().expect(expected);
}

std::string reading_position()
{
	// Taken whether or not a file is loading: the reader it names may not outlive this stop.
	const failed_read failed = std::move(last_failed());
	last_failed() = {};
	if (!g_scope)
		return {};
	const xr_reader& file = g_scope->file_;
	const uint8_t* base = file.data();
	auto in_file = [&](const uint8_t* p) { return p && p >= base && p <= base + file.size(); };
	auto offset = [&](const uint8_t* p) { return std::to_string(size_t(p - base)); };

	const xr_reader* r = failed.reader ? failed.reader : xr_reader::newest();
	std::string where;
	if (!r) {
		where = "before reading began";
	} else if (in_file(r->pointer()) && failed.in_record) {
		const uint8_t* record = r->data();
		where = "at byte " + std::to_string(size_t(record - base) + failed.record_offset) + " of " +
			std::to_string(file.size()) + " (byte " + std::to_string(failed.record_offset) + " of the record at byte " +
			offset(record) + ")";
	} else if (in_file(r->pointer())) {
		where = "at byte " + offset(r->pointer()) + " of " + std::to_string(file.size());
	} else {
		// Unpacked or copied bytes: the place in them, and where they came from in the file.
		const xr_reader* unpacked = r;
		while (unpacked && !in_file(unpacked->packed_at()))
			unpacked = unpacked->older();
		where = "at byte " + std::to_string(r->tell()) + " of " + std::to_string(r->size()) +
			(unpacked ? " unpacked from the chunk at byte " + offset(unpacked->packed_at()) :
						" of data taken from the file");
	}
	const std::string expected =
		failed.expected[0] == '\0' ? std::string("a value that passes the check below") : std::string(failed.expected.data());
	return g_scope->level_ + "'s " + g_scope->file_name_ + ": reading stopped " + where + "; expected " + expected;
}
