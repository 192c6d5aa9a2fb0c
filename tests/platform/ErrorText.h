// The message of the PlatformError a call raises, for tests that check what users are told.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "photoleaf/platform/PlatformError.h"

namespace platform {

// Runs `call` and returns the message of the PlatformError it throws; records a test failure and
// returns an empty text when it throws nothing. Any other exception escapes and fails the test.
template <typename Call>
std::string ErrorText(Call&& call) {
  try {
    call();
  } catch (const PlatformError& e) {
    return e.what();
  }
  ADD_FAILURE() << "expected a PlatformError";
  return {};
}

}  // namespace platform
