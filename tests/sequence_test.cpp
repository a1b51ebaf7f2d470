#include <gtest/gtest.h>

#include "main/vars.h"
#include "show_harness.h"

namespace quexal {
namespace {

using SharedState = ShowHarness;

TEST_F(SharedState, TablesHoldTheSineAndCosineOfEveryDegree) {
    Start();
    EXPECT_EQ(SinTab[0], 0.0);
    EXPECT_EQ(CosTab[0], 1.0);
    EXPECT_NEAR(SinTab[90], 1.0, 1e-12);
    EXPECT_NEAR(CosTab[180], -1.0, 1e-12);
    EXPECT_NEAR(SinTab[270], -1.0, 1e-12);
    EXPECT_NEAR(SinTab[30], 0.5, 1e-11);
    EXPECT_NEAR(CosTab[359], 0.9998476951563913, 1e-11);
}

}  // namespace
}  // namespace quexal
