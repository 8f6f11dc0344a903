// Linked into the programs (not the library): the allocation policy of a run that fills and frees
// hundreds of MB. Large blocks are marked for huge pages, so they fault in 2 MiB at a time instead of
// 4 KiB, and freed memory stays with the process, so the next step refills pages already touched
// instead of having fresh ones cleared.

#include <cstdlib>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/xr_platform.h"

namespace {

// Blocks this large hold whole huge pages worth the advice.
constexpr std::size_t k_large_block = std::size_t(4) << 20;
constexpr std::size_t k_advised_heap = std::size_t(1) << 30;

void* allocate(std::size_t size)
{
	void* p = std::malloc(size ? size : 1);
	if (!p)
		throw std::bad_alloc();
	if (size >= k_large_block)
		xr_platform::advise_huge_pages(p, size);
	return p;
}

#ifdef __GLIBC__
// Every block from the one heap, which is never trimmed: glibc would otherwise map each block above
// 32 MiB on its own and give it back when freed.
[[maybe_unused]] const bool heap_kept = [] {
	mallopt(M_MMAP_MAX, 0);
	mallopt(M_TRIM_THRESHOLD, -1);
	// The heap's first GiB is marked for huge pages while still untouched, so that the many small
	// blocks of a step fault in 2 MiB at a time too; marking takes address space, not memory.
	if (void* start = std::malloc(k_advised_heap)) {
		xr_platform::advise_huge_pages(start, k_advised_heap);
		std::free(start);
	}
	return true;
}();
#endif

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
