// A drawing made with libEMF, an independent EMF producer, so the tests can hold our reader and
// recorder against a file nobody here wrote. Kept in its own file because libEMF's Windows-style
// headers would clash with everything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Draws the reference scene (the same calls the recorder tests make, in the same order) into an
// EMF file at `path` with libEMF and returns the file's bytes; throws std::runtime_error when
// libEMF fails.
std::vector<uint8_t> DrawReferenceSceneWithLibEmf(const std::string& path);

// Text as libEMF records it: "Hello World" in wide text at the baseline, "Привет" as narrow text
// in a Cyrillic font, "Right" right-aligned at its top with advances, and "Up" turned by 90
// degrees. Written to `path`; returns the file's bytes or throws std::runtime_error.
std::vector<uint8_t> DrawTextSceneWithLibEmf(const std::string& path);

}  // namespace testsupport
