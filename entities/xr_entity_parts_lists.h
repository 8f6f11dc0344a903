#pragma once

#include <cstddef>
#include <cstdint>

class cse_abstract;
class xr_packet;

// A count read from a record is checked before anything is read or allocated for it: count elements of
// at least min_size bytes each must fit in what is left of the record. On failure the message names the
// object and the list, then the load stops with "assertion failed".
void check_list_count(const xr_packet& p, const cse_abstract& owner, const char* list, uint64_t count,
	size_t min_size);
