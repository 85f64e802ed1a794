/*
 * Checks that ENOENT gets its usual wording and an unknown number some text.
 */
#include "platform/error_text.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(ErrorText, KnownAndUnknownNumbers) {
  EXPECT_EQ(vorn::platform::ErrorText(ENOENT), "No such file or directory");
  EXPECT_FALSE(vorn::platform::ErrorText(99999).empty());
}
