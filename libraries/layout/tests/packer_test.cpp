#include <gtest/gtest.h>

#include "libraries/layout/packer.h"

TEST(Packer, Placeholder) {
  Packer *p = nullptr;
  BoundingBox area = {0, -100, 100, 0};
  ASSERT_EQ(Packer_create(&area, &p), 0);
  Packer_destroy(p);
}
