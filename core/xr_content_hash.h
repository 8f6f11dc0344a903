#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The 64-bit hash of the merge's manifest: XXH64 with seed 0, so `xxhsum -H1 FILE` prints the same
// value. Bytes may come in pieces of any size; the hash is that of their concatenation.
class xr_content_hash {
public:
	xr_content_hash();
	void update(const void* data, size_t size);
	uint64_t digest() const;

private:
	uint64_t lanes_[4];
	uint64_t total_ = 0;
	// Bytes of an unfinished 32-byte stripe.
	uint8_t pending_[32];
	size_t pending_size_ = 0;
};

uint64_t content_hash(const void* data, size_t size);

// A file's size and the hash of its bytes.
struct file_digest {
	uint64_t size = 0;
	uint64_t hash = 0;
	friend bool operator==(const file_digest&, const file_digest&) = default;
};

// Sixteen lower-case hex digits, the way xxhsum prints the value.
std::string hash_text(uint64_t hash);
// The value of sixteen hex digits; false for anything else.
bool parse_hash_text(const std::string& text, uint64_t& hash);
