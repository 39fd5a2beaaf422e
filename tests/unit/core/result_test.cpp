#include "core/result.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace qf {
namespace {

// Status once read true on failure: with no conversion to bool, a caller still written to that meaning
// fails to compile instead of running with its sense reversed.
static_assert(!std::is_constructible_v<bool, Status>);

Status failsWhen(bool fail) {
  if (fail) return Error{"refused"};
  return ok();
}

TEST(Status, SuccessIsOkAndAFailureCarriesItsText) {
  EXPECT_TRUE(Status{}.ok());
  EXPECT_TRUE(failsWhen(false).ok());
  Status failed = failsWhen(true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "refused");
  // Both result types say success the same way.
  EXPECT_TRUE(Result<int>(1).ok());
  EXPECT_FALSE(Result<int>(Error{"refused"}).ok());
}

}  // namespace
}  // namespace qf
