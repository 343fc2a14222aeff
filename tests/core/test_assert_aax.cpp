// The AAX build carries no consistency checks: the checked expression is not even evaluated.
#define TOLVANE_API_AAX 1
#include <gtest/gtest.h>

#include "framework/iplugassert.h"

namespace
{
int gHandlerCalls = 0;
void CountingHandler(const char*, int, const char*)
{
  ++gHandlerCalls;
}

TEST(Assertions, LeftOutOfTheAaxBuild)
{
  TolvaneAssertHandler previous = SetTolvaneAssertHandler(&CountingHandler);
  int evaluated = 0;
  TOLVANE_ASSERT(++evaluated == 99);
  SetTolvaneAssertHandler(previous);
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(gHandlerCalls, 0);
}
}  // namespace
