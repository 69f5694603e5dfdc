#include <gtest/gtest.h>
#include "directory.h"
TEST(Smoke, Builds) { EXPECT_FALSE(vct::recognise({}).has_value()); }
