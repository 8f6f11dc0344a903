#pragma once

#include <cstddef>
#include <cstdint>

// Where the log writes its lines beside the console: a file someone above the log opened and
// handed it, written as it goes. Every call reports failure instead of stopping the run.
class xr_log_sink {
public:
	virtual ~xr_log_sink() = default;
	virtual bool try_write(const void* data, size_t size) = 0;
	// Where writing stands, and a cut back to it, for lines the file had no room for.
	virtual bool try_tell(uint64_t& pos) const = 0;
	virtual bool try_cut(uint64_t size) = 0;
};
