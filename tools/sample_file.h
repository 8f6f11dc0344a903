#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One generated file: its name, relative to the folder it belongs in, and its bytes.
struct sample_file {
	std::string name;
	std::vector<uint8_t> bytes;
};
