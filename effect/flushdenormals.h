#pragma once
// Sets flush-to-zero for the lifetime of the scope and puts the caller's floating-point mode
// back on the way out. Results that would be subnormal become zero, so a decaying envelope
// does not slow down once it has decayed below the normal range.

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>

class FlushDenormalsScope
{
public:
  FlushDenormalsScope() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero); }
  ~FlushDenormalsScope() { _mm_setcsr(mSaved); }
  FlushDenormalsScope(const FlushDenormalsScope&) = delete;
  FlushDenormalsScope& operator=(const FlushDenormalsScope&) = delete;

private:
  static constexpr unsigned kFlushToZero = 0x8000;
  unsigned mSaved;
};
#else
class FlushDenormalsScope
{
};
#endif
