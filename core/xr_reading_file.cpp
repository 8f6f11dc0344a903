/*
 * Builds the text that says which file was loading, where reading stopped and what was expected
 * there. A scope registers itself in the running step's state, failed checks leave a note in the
 * same state, and position() joins the two. The note is cleared when a scope begins or ends and
 * when position() takes it, so it is not blamed on another file.
 */
#include "core/xr_reading_file.h"

#include <utility>

#include "core/xr_log.h"
#include "core/xr_reader.h"

namespace {

// The texts are a few words; the line keeps at most this many characters of one.
constexpr size_t k_expected_limit = 119;

std::string cut(std::string expected)
{
	if (expected.size() > k_expected_limit)
		expected.resize(k_expected_limit);
	return expected;
}

reading_file_state* state_here()
{
	xr_speaker* speaker = current_speaker();
	return speaker ? speaker->reading_state() : nullptr;
}

} // namespace

// The names are copied, but file is kept by reference and must outlive the scope.
reading_file_scope::reading_file_scope(std::string_view level, std::string_view file_name, const xr_reader& file)
	: state_(state_here()), level_(level), file_name_(file_name), file_(file)
{
	if (!state_)
		return;
	outer_ = std::exchange(state_->scope, this);
	state_->failed = {};
}

reading_file_scope::~reading_file_scope()
{
	if (!state_)
		return;
	// Scopes must end in reverse order of creation, since each puts back the one it replaced.
	state_->scope = outer_;
	state_->failed = {};
}

void reading_file_state::note(const xr_reader* reader, bool in_record, size_t record_offset, std::string expected)
{
	failed = {reader, in_record, record_offset, cut(std::move(expected))};
}

std::string reading_file_state::position(const xr_reader_chain& readers)
{
	// Taken whether or not a file is loading: the reader it names may not outlive this stop.
	const failed_read failed = std::exchange(this->failed, {});
	if (!scope)
		return {};
	const xr_reader& file = scope->file_;
	const uint8_t* base = file.data();
	// The end counts as inside, because a cursor that has read everything stands there.
	auto in_file = [&](const uint8_t* p) { return p && p >= base && p <= base + file.size(); };
	auto offset = [&](const uint8_t* p) { return std::to_string(size_t(p - base)); };

	const xr_reader* r = failed.reader ? failed.reader : readers.newest;
	std::string where;
	if (!r) {
		where = "before reading began";
	} else if (in_file(r->pointer()) && failed.in_record) {
		// The reader's start is taken as the record's: offset 12 in a record at byte 200 reports
		// byte 212.
		const uint8_t* record = r->data();
		where = "at byte " + std::to_string(size_t(record - base) + failed.record_offset) + " of " +
			std::to_string(file.size()) + " (byte " + std::to_string(failed.record_offset) + " of the record at byte " +
			offset(record) + ")";
	} else if (in_file(r->pointer())) {
		where = "at byte " + offset(r->pointer()) + " of " + std::to_string(file.size());
	} else {
		// Unpacked or copied bytes: the place in them, and where they came from in the file.
		const xr_reader* unpacked = r;
		// A chunk nested in unpacked bytes has its packed address there, not in the file, so older
		// readers are tried until one leads back.
		while (unpacked && !in_file(unpacked->packed_at()))
			unpacked = unpacked->older();
		where = "at byte " + std::to_string(r->tell()) + " of " + std::to_string(r->size()) +
			(unpacked ? " unpacked from the chunk at byte " + offset(unpacked->packed_at()) :
						" of data taken from the file");
	}
	const std::string expected =
		failed.expected.empty() ? std::string("a value that passes the check below") : failed.expected;
	return scope->level_ + "'s " + scope->file_name_ + ": reading stopped " + where + "; expected " + expected;
}
