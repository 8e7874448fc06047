// Allocations made to fail on purpose: this library replaces the global
// operator new and delete of the program it is linked into. Unarmed, every
// allocation succeeds as usual.
#pragma once

#include <cstdint>

namespace failing {

// Counting from the next allocation as 0, fails allocations `first` to
// `first + count - 1` (count 0: every one from `first` on); the throwing
// forms throw std::bad_alloc, the nothrow forms give null.
void FailAllocations(uint64_t first, uint64_t count = 1);

// Disarms; true when some allocation was made to fail since arming.
bool StopFailing();

}  // namespace failing
