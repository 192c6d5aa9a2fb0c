// The page's tiling patterns and graphics state dictionaries: registered while content is built,
// written with the page (patterns as stream objects of their own, graphics states inside the
// resources dictionary).
#include <algorithm>
#include <cmath>
#include <string>

#include "Flate.h"
#include "Format.h"
#include "Resources.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"

namespace pdf {

namespace {

// Keeps a page's tiling patterns and graphics-state parameter sets in two lists, validated and
// de-duplicated as content is built, and names each by its position ("P0", "GS1", …). The Set
// methods append the operators that use those names. When the page is written, WritePatterns emits
// each pattern as its own stream object, then WritePatternAndStateResources lists the patterns by
// object reference and writes the graphics states inline in the resources dictionary. Both writers
// rely on the list order fixed at registration, and WritePatterns needs patternNumbers_ to hold
// one object number per pattern.
bool Finite(const TImageMatrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

// Blend modes are PDF names taken from a fixed list, never from data.
bool KnownBlendMode(const std::string& mode) {
  static constexpr const char* kModes[] = {"Normal",    "Multiply",  "Screen",     "Overlay",
                                           "Darken",    "Lighten",   "ColorDodge", "ColorBurn",
                                           "HardLight", "SoftLight", "Difference", "Exclusion"};
  return std::any_of(std::begin(kModes), std::end(kModes),
                     [&](const char* known) { return mode == known; });
}

}  // namespace

// Checks the steps and matrix before touching the list, so a refused pattern leaves the page
// unchanged; registering after the page is written is refused by RequireNotWritten.
std::string TPDFPage::UsePattern(const TTilingPattern& pattern) {
  RequireNotWritten();
  auto usable = [](double step) { return step > 0 && std::isfinite(step); };
  if (!usable(pattern.xStep) || !usable(pattern.yStep) || !Finite(pattern.matrix)) {
    throw TPDFException(pdfResources::kOutOfRange);
  }
  // An equal pattern registered earlier is reused, so repeated use yields one resource and one
  // object.
  auto found = std::find(patterns_.begin(), patterns_.end(), pattern);
  if (found == patterns_.end()) {
    patterns_.push_back(pattern);
    found = patterns_.end() - 1;
  }
  // The index is the resource name, e.g. the third distinct pattern is "P2";
  // WritePatternAndStateResources rebuilds the same names from the same positions.
  return "P" + std::to_string(found - patterns_.begin());
}

void TPDFPage::SetFillPattern(const std::string& name) {
  EndText();
  AppendOperator("/Pattern cs /" + name + " scn");
}

std::string TPDFPage::UseGraphicsState(const TGraphicsState& state) {
  RequireNotWritten();
  auto inRange = [](double alpha) { return alpha >= 0 && alpha <= 1; };
  if (!inRange(state.fillAlpha) || !inRange(state.strokeAlpha) ||
      !KnownBlendMode(state.blendMode)) {
    throw TPDFException(pdfResources::kOutOfRange);
  }
  // Fill and stroke alpha (ca, CA) and blend modes (BM) in an ExtGState need PDF 1.4, so the
  // document's version is raised before the state is stored.
  document_.UseVersion(v14);
  auto found = std::find(graphicsStates_.begin(), graphicsStates_.end(), state);
  if (found == graphicsStates_.end()) {
    graphicsStates_.push_back(state);
    found = graphicsStates_.end() - 1;
  }
  return "GS" + std::to_string(found - graphicsStates_.begin());
}

void TPDFPage::SetGraphicsState(const std::string& name) {
  EndText();
  AppendOperator("/" + name + " gs");
}

void TPDFPage::WritePatterns() {
  const bool flate = document_.Compression() == ctFlate;
  for (size_t i = 0; i < patterns_.size(); ++i) {
    const TTilingPattern& pattern = patterns_[i];
    // at() throws if no object number was assigned for this pattern, rather than writing a
    // dangling reference.
    int number = patternNumbers_.at(i);
    std::string text;
    for (const std::string& line : pattern.content) {
      text += line;
      text += "\r\n";
    }
    // The stream is compressed before it is encrypted under its own object number, and /Length
    // below is the size of the final bytes.
    std::string data = flate ? FlateCompress(text) : text;
    document_.EncryptStream(data, number);
    const std::string xStep = FormatReal(pattern.xStep), yStep = FormatReal(pattern.yStep);
    const TImageMatrix& m = pattern.matrix;
    document_.StartObject(number);
    document_.WriteLine("/Type /Pattern");
    document_.WriteLine("/PatternType 1");
    document_.WriteLine("/PaintType 1");
    document_.WriteLine("/TilingType 1");
    // The bounding box is exactly one tile, from the origin to (xStep, yStep), so tiles meet
    // without gaps or overlap.
    document_.WriteLine("/BBox [0 0 " + xStep + " " + yStep + "]");
    document_.WriteLine("/XStep " + xStep);
    document_.WriteLine("/YStep " + yStep);
    document_.WriteLine("/Matrix [" + FormatReal(m.a) + " " + FormatReal(m.b) + " " +
                        FormatReal(m.c) + " " + FormatReal(m.d) + " " + FormatReal(m.e) + " " +
                        FormatReal(m.f) + "]");
    document_.WriteLine("/Resources << /ProcSet [/PDF] >>");
    document_.WriteLine("/Length " + std::to_string(data.size()));
    if (flate) document_.WriteLine("/Filter /FlateDecode");
    document_.EndDictionary();
    document_.StartStream();
    document_.WriteString(data, false);
    document_.WriteString("", true);
    document_.EndStream();
    document_.EndObject();
  }
}

void TPDFPage::WritePatternAndStateResources() {
  if (!patterns_.empty()) {
    document_.WriteLine(" /Pattern <<");
    // Entry i pairs the name "P<i>" handed out by UsePattern with the object number WritePatterns
    // used for pattern i.
    for (size_t i = 0; i < patterns_.size(); ++i) {
      document_.WriteLine("/P" + std::to_string(i) + " " + std::to_string(patternNumbers_.at(i)) +
                          " 0 R");
    }
    document_.WriteLine(">>");
  }
  if (!graphicsStates_.empty()) {
    document_.WriteLine(" /ExtGState <<");
    for (size_t i = 0; i < graphicsStates_.size(); ++i) {
      const TGraphicsState& state = graphicsStates_[i];
      // Each state is written inline rather than as an object of its own; the blend mode is safe
      // to write as a name because UseGraphicsState accepted only modes from the fixed list.
      document_.WriteLine("/GS" + std::to_string(i) + " << /Type /ExtGState /ca " +
                          FormatReal(state.fillAlpha) + " /CA " + FormatReal(state.strokeAlpha) +
                          " /BM /" + state.blendMode + " >>");
    }
    document_.WriteLine(">>");
  }
}

}  // namespace pdf
