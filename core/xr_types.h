#pragma once

#include <cstdint>

// Formatted text goes through the C99 printf family, also on mingw-w64 where "printf" means the
// system's old one (which knows no %zu).
#ifdef __MINGW32__
#define XR_PRINTF_FORMAT gnu_printf
#else
#define XR_PRINTF_FORMAT printf
#endif

struct vec3f {
	float x = 0, y = 0, z = 0;

	vec3f& operator+=(const vec3f& o) { x += o.x; y += o.y; z += o.z; return *this; }
	friend vec3f operator+(vec3f a, const vec3f& b) { return a += b; }
	friend bool operator==(const vec3f&, const vec3f&) = default;
};

struct bbox3f {
	vec3f min, max;

	// Each min component the smaller, each max component the larger of the two boxes.
	void merge(const bbox3f& o);
	friend bool operator==(const bbox3f&, const bbox3f&) = default;
};

struct sphere3f {
	vec3f center;
	float radius = 0;
	friend bool operator==(const sphere3f&, const sphere3f&) = default;
};

// 16 floats row after row; elements 12, 13 and 14 are the translation.
struct fmatrix {
	float m[16] = {};
	friend bool operator==(const fmatrix&, const fmatrix&) = default;
};
