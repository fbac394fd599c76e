// The listing's time-line tilts.
#include <gtest/gtest.h>

#include "app/explorer/explorer/explorer_listing.h"
#include "libraries/platform/runtime/pal_stdlib.h"

namespace {

// From any seed: every tilt is 2 to 10 degrees either way (the first one
// too) and never within 3 degrees of the one before.
TEST(ExplorerListing, TimelineTiltsStayApartAndWithinRange) {
  for (unsigned seed : {1u, 7u, 12345u, 99991u}) {
    Pal_srand(seed);
    int32_t previous = 0;
    for (int i = 0; i < 500; i++) {
      int32_t a = VisualExplorer_nextTilt(previous);
      EXPECT_GE(a < 0 ? -a : a, 2) << "seed " << seed << " entry " << i;
      EXPECT_LE(a < 0 ? -a : a, 10) << "seed " << seed << " entry " << i;
      if (previous != 0) EXPECT_GT(a - previous > 0 ? a - previous : previous - a, 3) << "seed " << seed;
      previous = a;
    }
  }
}

} // namespace
