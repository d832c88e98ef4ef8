/*
 * Checks that TRY hands an error on unchanged, while TRY_WRAP puts its text before the message and
 * keeps the kind.
 */
#include <gtest/gtest.h>

#include "base/error.h"

namespace ledgora {
namespace {

Result<int> parsePositive(int v) {
  if (v <= 0) return Fail("not positive", ErrorKind::Invalid);
  return v;
}

Result<int> doubled(int v) {
  // On failure TRY returns from doubled at once, so -1 never reaches the multiplication.
  int x = TRY(parsePositive(v));
  return x * 2;
}

Status step(int v) {
  TRY_WRAP(parsePositive(v), "check input");
  return Ok();
}

TEST(ErrorTest, TryPropagatesAndWrapKeepsTheKind) {
  EXPECT_EQ(*doubled(4), 8);
  EXPECT_EQ(doubled(-1).error().message, "not positive");
  EXPECT_TRUE(step(1));
  auto failed = step(0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "check input: not positive");
  EXPECT_EQ(failed.error().kind, ErrorKind::Invalid);
}

}  // namespace
}  // namespace ledgora
