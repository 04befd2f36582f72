/*
 * Replaces the global operator new and both forms of delete for the whole test program. Each new
 * adds to an atomic count, and while the flag is set it throws before allocating. Relaxed order is
 * enough because each value is a standalone count or flag.
 */
#include "tests/support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_newCalls{0};
std::atomic<bool> g_failNew{false};
} // namespace

void* operator new(std::size_t size) {
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    if (g_failNew.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    // A zero size asks malloc for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace pixmora::test {

long AllocationCount() {
    return g_newCalls.load(std::memory_order_relaxed);
}

AllocationFailure::AllocationFailure() {
    g_failNew.store(true, std::memory_order_relaxed);
}

AllocationFailure::~AllocationFailure() {
    g_failNew.store(false, std::memory_order_relaxed);
}

} // namespace pixmora::test
