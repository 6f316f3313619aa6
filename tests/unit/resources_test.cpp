// The string table is built without wx, and the core and tarvo-find take the
// texts they share with the desktop program from it.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/FindCli.h"
#include "discovery/ResultRows.h"
#include "res/Resources.h"

TEST(Resources, SharedTextsComeFromTheTable) {
    EXPECT_EQ(res::LoadString(res::IDS_MODEL_G20A), "TARVO-G20A");
    EXPECT_EQ(res::LoadString(res::IDS_MODEL_57L), "TARVO-57L");
    EXPECT_EQ(res::LoadString(res::IDS_SEARCHING_G20A_57L), "Searching TARVO-G20A and TARVO-57L.");
    EXPECT_EQ(res::LoadString(res::IDS_NOT_FOUND_G20A_57L),
              "TARVO-G20A and TARVO-57L is not found. Please check these connection.");
    EXPECT_EQ(discovery::ModelName(kKindG20A), res::LoadString(res::IDS_MODEL_G20A));
    EXPECT_EQ(discovery::ModelName(kKind57L), res::LoadString(res::IDS_MODEL_57L));
    EXPECT_EQ(discovery::ModelName(kKindNone), "");
}
