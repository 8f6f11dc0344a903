#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes one compressed payload (u32 unpacked size, then the bit stream) into its bytes.
std::vector<uint8_t> lzhuf_decode(const uint8_t* payload, size_t payload_size);
