// The widths of the 14 standard fonts: every entry the writer has published, the layout rules of
// the rows, and the committed table against a fresh run of its generator on the AFM files.
#include "pdf/StandardFontWidths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

using pdf::StandardFontWidths;

const int kColumns[] = {0, 32, 48, 65, 97, 127, 128, 150, 169, 255};

struct PublishedRow {
  int row;
  int widths[10];
};

// The published widths at codes 0, 32, 48, 65, 97, 127, 128, 150, 169 and 255.
const PublishedRow kPublished[] = {
    {0, {278, 278, 556, 667, 556, 350, 558, 556, 737, 500}},
    {2, {278, 278, 556, 667, 556, 350, 558, 556, 737, 500}},
    {1, {278, 278, 556, 722, 556, 350, 558, 556, 737, 556}},
    {3, {278, 278, 556, 722, 556, 350, 558, 556, 737, 556}},
    {4, {250, 250, 500, 722, 444, 350, 500, 500, 760, 500}},
    {5, {250, 250, 500, 722, 500, 350, 500, 500, 747, 500}},
    {6, {250, 250, 500, 611, 500, 350, 500, 500, 760, 444}},
    {7, {250, 250, 500, 667, 500, 350, 500, 500, 747, 444}},
    {8, {600, 600, 600, 600, 600, 600, 600, 600, 600, 600}},
    {9, {600, 600, 600, 600, 600, 600, 600, 600, 600, 600}},
    {10, {600, 600, 600, 600, 600, 600, 600, 600, 600, 600}},
    {11, {600, 600, 600, 600, 600, 600, 600, 600, 600, 600}},
    {12, {250, 250, 500, 722, 631, 0, 0, 0, 753, 0}},
    {13, {250, 278, 911, 692, 789, 0, 0, 0, 595, 0}},
};

TEST(StandardFontWidths, EveryPublishedEntryHolds) {
  for (const PublishedRow& published : kPublished) {
    for (size_t n = 0; n < std::size(kColumns); ++n) {
      EXPECT_EQ(StandardFontWidths[published.row][kColumns[n]], published.widths[n])
          << "row " << published.row << ", code " << kColumns[n];
    }
  }
}

TEST(StandardFontWidths, RowsFollowTheirEncodings) {
  for (size_t row = 0; row < 14; ++row) {
    SCOPED_TRACE(row);
    for (int code = 1; code <= 31; ++code) EXPECT_EQ(StandardFontWidths[row][code], 0) << code;
    if (row < 12) {
      // WinAnsiEncoding: the undefined codes show the bullet (149); 160 is the space again.
      for (int code : {127, 129, 141, 143, 144, 157}) {
        EXPECT_EQ(StandardFontWidths[row][code], StandardFontWidths[row][149]) << code;
      }
      EXPECT_EQ(StandardFontWidths[row][160], StandardFontWidths[row][32]);
      EXPECT_EQ(StandardFontWidths[row][173], StandardFontWidths[row][45]);  // hyphen
      for (int code = 32; code <= 255; ++code) EXPECT_GT(StandardFontWidths[row][code], 0) << code;
    } else {
      for (int code = 127; code <= 160; ++code) EXPECT_EQ(StandardFontWidths[row][code], 0) << code;
      EXPECT_EQ(StandardFontWidths[row][240], 0);
      EXPECT_EQ(StandardFontWidths[row][255], 0);
    }
  }
  // The oblique faces share the widths of the upright ones.
  EXPECT_EQ(StandardFontWidths[0], StandardFontWidths[2]);
  EXPECT_EQ(StandardFontWidths[1], StandardFontWidths[3]);
}

// The committed table is exactly what the generator makes from the installed AFM files, so the
// table cannot drift from its source or be edited by hand.
TEST(StandardFontWidths, CommittedTableIsTheGeneratorsOutput) {
  const std::filesystem::path source = PHOTOLEAF_SOURCE_DIR;
  if (!std::filesystem::exists("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm")) {
    GTEST_SKIP() << "the URW base-35 AFM files are not installed (Debian package "
                    "fonts-urw-base35, which scripts/install-deps.sh installs)";
  }
  testsupport::TempDir dir;
  const auto run = testsupport::Run(
      "python3 " +
      testsupport::ShellQuote((source / "scripts/gen-standard-font-widths.py").string()) + " > " +
      testsupport::ShellQuote(dir.File("widths.cpp")));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(testsupport::ReadFile(dir.File("widths.cpp")) ==
              testsupport::ReadFile(source / "pdf/StandardFontWidths.cpp"))
      << "pdf/StandardFontWidths.cpp differs from the generator's output; run "
         "python3 scripts/gen-standard-font-widths.py > pdf/StandardFontWidths.cpp";
}

}  // namespace
