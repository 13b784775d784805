/*
 * Replaces global operator new and both operator delete forms, counting each new call in
 * heap_allocations and taking blocks from malloc and free.
 */
#include "allocation_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

std::atomic<long> heap_allocations{0};

void* operator new(std::size_t size) {
  heap_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
