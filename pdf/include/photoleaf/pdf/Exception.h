// The writer's exception: refused calls and failures of the PDF writer carry one message, taken
// from the message table in Resources.h.
#pragma once

#include <stdexcept>
#include <string>

namespace pdf {

class TPDFException : public std::runtime_error {
 public:
  explicit TPDFException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pdf
