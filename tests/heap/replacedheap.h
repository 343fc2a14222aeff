#pragma once
// A test program that compiles tests/heap/replacedheap.cpp among its sources has every form of
// the global operator new and delete replaced by malloc and free, and can watch or refuse each
// allocation made through them.
#include <cstddef>

// Asked about every operator new of the program, on the thread that makes it, before the
// memory is taken. False makes that allocation fail: the throwing forms throw std::bad_alloc,
// the nothrow forms answer null. Without a hook every allocation is made.
typedef bool (*HeapAllocationHook)(std::size_t bytes);
// Installs hook (null: none); returns the one it replaced.
HeapAllocationHook SetHeapAllocationHook(HeapAllocationHook hook);
