// Linked into the programs (not the library): the allocation policy of a run that fills and frees
// hundreds of MB. Large blocks are marked for huge pages, so they fault in 2 MiB at a time instead of
// 4 KiB, and freed memory stays with the process, so the next step refills pages already touched
// instead of having fresh ones cleared. Where jemalloc is linked in, it keeps freed memory on its own
// (and a cache per thread); with the C library's allocator, its one heap is kept here.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__GLIBC__) && !defined(TERRASTITCH_JEMALLOC)
#define XR_KEPT_HEAP 1
#endif

#ifdef XR_KEPT_HEAP
#include <malloc.h>
#include <unistd.h>
#endif

#include "core/xr_platform.h"

namespace {

// Blocks this large hold whole huge pages worth the advice.
constexpr std::size_t k_large_block = std::size_t(4) << 20;

#ifdef XR_KEPT_HEAP
// The heap grows this much at a time, so that most of each new stretch is still untouched when it is
// marked for huge pages.
constexpr std::size_t k_heap_growth = std::size_t(64) << 20;
// The end of the heap as far as it has been marked; steps on other threads allocate too.
std::atomic<std::uintptr_t> g_marked_heap_end = 0;

// Marks what the heap grew by since the last call: the many small blocks of a step then fault in
// 2 MiB at a time too.
void mark_heap_growth()
{
	const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
	std::uintptr_t marked = g_marked_heap_end.load(std::memory_order_relaxed);
	// The thread that moves the mark advises the stretch it passed; the others leave it.
	do {
		if (end <= marked)
			return;
	} while (!g_marked_heap_end.compare_exchange_weak(marked, end, std::memory_order_relaxed));
	// Before the first call there is no mark: what the heap held then stays as it is.
	if (marked != 0)
		xr_platform::advise_huge_pages(reinterpret_cast<void*>(marked), end - marked);
}

// Near an address-space limit the heap may still have room for what is asked, though not for the
// growth besides it: a step run again alone after the heap was given back then fits where it fits
// in a run of one step after another.
std::mutex g_growth_mutex;

void* allocate_without_growth(std::size_t size)
{
	const std::lock_guard<std::mutex> lock(g_growth_mutex);
	mallopt(M_TOP_PAD, 0);
	void* p = std::malloc(size);
	mallopt(M_TOP_PAD, int(k_heap_growth));
	return p;
}
#endif

void* allocate(std::size_t size)
{
	void* p = std::malloc(size ? size : 1);
#ifdef XR_KEPT_HEAP
	if (!p)
		p = allocate_without_growth(size ? size : 1);
#endif
	if (!p)
		throw std::bad_alloc();
#ifdef XR_KEPT_HEAP
	if (reinterpret_cast<std::uintptr_t>(p) + size > g_marked_heap_end.load(std::memory_order_relaxed))
		mark_heap_growth();
#endif
	if (size >= k_large_block)
		xr_platform::advise_huge_pages(p, size);
	return p;
}

#ifdef XR_KEPT_HEAP
// Every block from the one heap, which is never trimmed: glibc would otherwise map each block above
// 32 MiB on its own and give it back when freed.
[[maybe_unused]] const bool heap_kept = [] {
	// Steps on other threads too: their own arenas would take fresh pages the one heap has free.
	mallopt(M_ARENA_MAX, 1);
	mallopt(M_MMAP_MAX, 0);
	mallopt(M_TRIM_THRESHOLD, -1);
	mallopt(M_TOP_PAD, int(k_heap_growth));
	mark_heap_growth();
	return true;
}();
#endif

} // namespace

#ifdef TERRASTITCH_JEMALLOC
// One arena for every thread, each thread with its own cache in front: memory a step freed serves
// the next whatever its thread, and a thread started near an address-space limit needs no arena of
// its own (making one there fails with a crash, not a refused allocation). Free pages are unmapped
// when given back (xr_platform::give_back_free_memory), so a step run again alone near such a limit
// has the room it would have had in a run of one step after another.
extern "C" const char* malloc_conf = "narenas:1,retain:false";
#endif

// Every form the programs use, so that none is taken from the allocator's library beside these.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	try {
		return allocate(size);
	} catch (const std::bad_alloc&) {
		return nullptr;
	}
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
