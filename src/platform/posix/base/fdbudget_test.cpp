// The descriptor budget: under the usual limit everything gets as much as it
// would want, and under any limit what is kept open stays within what the
// program's own calls leave free.
#include "platform/posix/base/fdbudget.h"

#include "platform/posix/base/helpers.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using plat::posix::FdBudgetFor;

// The most descriptors the budget lets be open beside the program's own.
std::size_t MostOpen(const plat::posix::TFdBudget& Budget) {
  return Budget.Helpers * plat::posix::FdHand + 2 * Budget.PerWalk + Budget.Held +
         plat::posix::FdPerPrepared * Budget.Prepared + Budget.Retired;
}

TEST(FdBudget, TheUsualLimitGivesEachItsFullShare) {
  // A limit of 1024 with the standard streams open.
  const auto Budget = FdBudgetFor(1021);
  EXPECT_EQ(Budget.Helpers, plat::posix::MaxHelpers);
  EXPECT_EQ(Budget.PerWalk, 64U);
  EXPECT_EQ(Budget.Held, 64U);
  EXPECT_EQ(Budget.Prepared, 64U);
  EXPECT_EQ(Budget.Retired, 64U);
}

TEST(FdBudget, WhatIsKeptOpenLeavesTheProgramItsReserveUnderAnyLimit) {
  for (std::size_t Free = 0; Free <= 1100; ++Free) {
    const auto Budget = FdBudgetFor(Free);
    const std::size_t Left = Free > plat::posix::FdReserve ? Free - plat::posix::FdReserve : 0;
    EXPECT_LE(MostOpen(Budget), Left) << Free << " free";
  }
  // A limit of 32: one helper, and a little of each kept ahead.
  const auto Low = FdBudgetFor(29);
  EXPECT_EQ(Low.Helpers, 1U);
  EXPECT_GE(Low.PerWalk, 1U);
  EXPECT_GE(Low.Held, 1U);
}

} // namespace
