// Consistency checks report the file, the line and the expression through a replaceable handler
// and carry on.
#include <gtest/gtest.h>

#include <string>

#include "framework/iplugassert.h"

namespace
{
std::string gLast;
int gLine = 0;
void RecordingHandler(const char* file, int line, const char* expression)
{
  gLast = std::string(file) + "|" + expression;
  gLine = line;
}

TEST(Assertions, FailedCheckReachesTheHandlerAndCarriesOn)
{
  TolvaneAssertHandler previous = SetTolvaneAssertHandler(&RecordingHandler);
  bool imgResourceFound = false;
  TOLVANE_ASSERT(imgResourceFound);
  const int line = __LINE__ - 1;
  TOLVANE_ASSERT(1 + 1 == 2);
  EXPECT_EQ(SetTolvaneAssertHandler(previous), &RecordingHandler);
  EXPECT_NE(gLast.find("test_assert.cpp|imgResourceFound"), std::string::npos);
  EXPECT_EQ(gLine, line);
}
}  // namespace
