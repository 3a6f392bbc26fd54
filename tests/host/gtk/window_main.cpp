// The window tests' main: every test runs with a throwaway home and a display.
#include <gtest/gtest.h>

#include "window_fixture.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new nimbra::testing::IsolatedHome);  // GoogleTest owns it
  return RUN_ALL_TESTS();
}
