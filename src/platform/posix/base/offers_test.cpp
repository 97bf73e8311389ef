/*
 * Checks that ResetState reaches even offers made as locals, and that one learnt to be lacking
 * counts as offered again afterwards.
 */
#include "platform/platform.h"
#include "platform/posix/base/offers.h"

#include <gtest/gtest.h>

namespace {

TEST(Offers, ResetStateForgetsWhatEveryOneHasLearnt) {
  plat::posix::TOffer Lacking;
  plat::posix::TOffer Present;
  Lacking.Learn(false);
  Present.Learn(true);
  ASSERT_FALSE(Lacking.Offered());
  ASSERT_TRUE(Present.Known());

  plat::ResetState();
  EXPECT_FALSE(Lacking.Known());
  EXPECT_TRUE(Lacking.Offered());
  EXPECT_FALSE(Present.Known());
}

} // namespace
