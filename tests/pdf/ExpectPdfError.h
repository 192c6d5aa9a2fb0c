// Checks that a call is refused with TPDFException carrying exactly the given message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "photoleaf/pdf/Exception.h"

template <typename Fn>
void ExpectPdfError(Fn&& fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "expected TPDFException \"" << message << "\"";
  } catch (const pdf::TPDFException& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}
