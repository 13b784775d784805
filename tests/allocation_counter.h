// Counts the heap allocations of a program, to show that a path makes none.
// Link allocation_counter.cpp into the program: it replaces the global
// operator new.
#pragma once

#include <atomic>

extern std::atomic<long> heap_allocations;
