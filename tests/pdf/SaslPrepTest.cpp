// SASLprep (RFC 4013) as the AES-256 handler prepares passwords: the examples of RFC 4013 and a
// table of cases, each also checked against a reference run here in Python on its own stringprep
// module and Unicode 3.2 database, and every code point of the planes in use swept the same way.
#include "pdf/SaslPrep.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/TextString.h"
#include "tests/support/TestSupport.h"

namespace {

using Fault = pdf::SaslPrepResult::Fault;

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kNone:
      return "ok";
    case Fault::kNotUtf8:
      return "notutf8";
    case Fault::kProhibited:
      return "prohibited";
    case Fault::kUnassigned:
      return "unassigned";
    case Fault::kMixedDirections:
      return "bidi";
  }
  return "?";
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += kDigits[static_cast<uint8_t>(c) >> 4];
    out += kDigits[static_cast<uint8_t>(c) & 15];
  }
  return out.empty() ? "-" : out;
}

// One result in the reference's words: "ok <prepared UTF-8 in hex>" or "<fault> <code point>".
std::string Describe(const pdf::SaslPrepResult& r) {
  std::ostringstream out;
  out << FaultName(r.fault) << ' ';
  if (r.fault == Fault::kNone) {
    out << ToHex(r.prepared);
  } else {
    out << std::hex << static_cast<uint32_t>(r.character);
  }
  return out.str();
}

// The reference: RFC 4013 written out on Python's stringprep tables and NFKC of Unicode 3.2.
// Reads UTF-8 inputs in hex, one a line, and writes a Describe() line for each. With the argument
// "sweep" it instead goes through every code point of planes 0 to 2 and 14 and writes those whose
// result is not the code point itself, and the decomposed form of every one that has one, as
// "<input> <result>" lines; runs of code points refused for themselves are written as
// "run <first> <last> <fault>".
constexpr const char* kReference = R"PY(
import stringprep, sys
from unicodedata import ucd_3_2_0 as ucd

def prohibited(c):
    return (stringprep.in_table_c12(c) or stringprep.in_table_c21_c22(c) or
            stringprep.in_table_c3(c) or stringprep.in_table_c4(c) or stringprep.in_table_c5(c) or
            stringprep.in_table_c6(c) or stringprep.in_table_c7(c) or stringprep.in_table_c8(c) or
            stringprep.in_table_c9(c))

def saslprep(s):
    s = "".join(" " if stringprep.in_table_c12(c) else c
                for c in s if not stringprep.in_table_b1(c))
    s = ucd.normalize("NFKC", s)
    for c in s:
        if prohibited(c):
            return "prohibited %x" % ord(c)
        if stringprep.in_table_a1(c):
            return "unassigned %x" % ord(c)
    if any(stringprep.in_table_d1(c) for c in s):
        ltr = [c for c in s if stringprep.in_table_d2(c)]
        if ltr:
            return "bidi %x" % ord(ltr[0])
        if not stringprep.in_table_d1(s[0]):
            return "bidi %x" % ord(s[0])
        if not stringprep.in_table_d1(s[-1]):
            return "bidi %x" % ord(s[-1])
    return "ok " + (s.encode().hex() or "-")

if sys.argv[1:] == ["sweep"]:
    run = None
    def end_run():
        if run:
            print("run %x %x %s" % tuple(run))
    for cp in list(range(0x30000)) + list(range(0xE0000, 0xF0000)):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        c = chr(cp)
        result = saslprep(c)
        kind, _, culprit = result.partition(" ")
        if kind in ("prohibited", "unassigned") and culprit == "%x" % cp:
            if run and run[1] == cp - 1 and run[2] == kind:
                run[1] = cp
            else:
                end_run()
                run = [cp, cp, kind]
        elif result != "ok " + c.encode().hex():
            print(c.encode().hex(), result)
        decomposed = ucd.normalize("NFD", c)
        if decomposed != c:
            print(decomposed.encode().hex(), saslprep(decomposed))
    end_run()
else:
    for line in sys.stdin:
        text = bytes.fromhex(line.strip().replace("-", "")).decode()
        print(saslprep(text))
)PY";

testsupport::CommandResult RunReference(const std::string& argument, const std::string& input) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("reference.py"), kReference);
  testsupport::WriteFile(dir.File("input.txt"), input);
  return testsupport::Run("python3 " + testsupport::ShellQuote(dir.File("reference.py")) + " " +
                          argument + " < " + testsupport::ShellQuote(dir.File("input.txt")));
}

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // as Describe() puts it
};

const Case kCases[] = {
    // The examples of RFC 4013, section 3.
    {"SoftHyphenMappedToNothing", "I\xC2\xADX", "ok 4958"},
    {"Unchanged", "user", "ok 75736572"},
    {"CaseKept", "USER", "ok 55534552"},
    {"FeminineOrdinalToA", "\xC2\xAA", "ok 61"},
    {"RomanNumeralNine", "\xE2\x85\xA8", "ok 4958"},
    {"BellProhibited", "\x07", "prohibited 7"},
    {"ArabicThenDigit",
     "\xD8\xA7"
     "1",
     "bidi 31"},
    // Mapping: other spaces become U+0020; U+200B is in both lists and is dropped.
    {"Empty", "", "ok -"},
    {"NoBreakSpace",
     "a\xC2\xA0"
     "b",
     "ok 612062"},
    {"IdeographicSpace",
     "a\xE3\x80\x80"
     "b",
     "ok 612062"},
    {"ZeroWidthSpace",
     "a\xE2\x80\x8B"
     "b",
     "ok 6162"},
    {"OnlyIgnored", "\xC2\xAD\xEF\xBB\xBF", "ok -"},
    // NFKC: compatibility forms, composition, ordering of marks, Hangul.
    {"SmallRomanNine", "\xE2\x85\xB8", "ok 6978"},
    {"Ligature", "\xEF\xAC\x81", "ok 6669"},
    {"FullwidthLetters", "\xEF\xBD\x90\xEF\xBD\x81\xEF\xBD\x93\xEF\xBD\x93", "ok 70617373"},
    {"CombiningAcute", "e\xCC\x81t\xC3\xA9", "ok c3a974c3a9"},
    {"MarksReordered", "a\xCC\x82\xCC\xA3", "ok e1baad"},
    {"HangulJamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "ok eab081"},
    {"CompositionExcluded", "\xE0\xA5\x98", "ok e0a495e0a4bc"},
    {"Accented", "\xC3\xA9t\xC3\xA9 \xC3\x85ngstr\xC3\xB6m", "ok c3a974c3a920c3856e67737472c3b66d"},
    {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "ok e697a5e69cace8aa9e"},
    // Prohibited and unassigned characters, and right-to-left text.
    {"PrivateUse", "x\xEE\x80\x80", "prohibited e000"},
    {"NonCharacter", "\xEF\xBF\xBE", "prohibited fffe"},
    {"TagCharacter", "a\xF3\xA0\x80\x81", "prohibited e0001"},
    {"LineSeparator",
     "a\xE2\x80\xA8"
     "b",
     "prohibited 2028"},
    {"UnassignedIn32", "a\xC8\xA1", "unassigned 221"},
    {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "ok d7a9d79cd795d79d"},
    {"ArabicWithSpace", "\xD9\x83\xD9\x84\xD9\x85\xD8\xA9 \xD8\xB3\xD8\xB1",
     "ok d983d984d985d8a920d8b3d8b1"},
    {"HebrewAndLatin", "\xD7\xA9x\xD7\x9D", "bidi 78"},
    {"HebrewStartingWithDigit", "1\xD7\xA9", "bidi 31"},
};

class SaslPrepCases : public ::testing::TestWithParam<Case> {};

TEST_P(SaslPrepCases, GivesTheExpectedResult) {
  EXPECT_EQ(Describe(pdf::SaslPrep(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SaslPrep, SaslPrepCases, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The table's expectations are those of Python's stringprep-based reference too.
TEST(SaslPrep, TableAgreesWithPythonStringprep) {
  std::string input;
  for (const Case& c : kCases) input += ToHex(c.input) + "\n";
  const auto reference = RunReference("", input);
  ASSERT_EQ(reference.status, 0) << reference.output;
  std::istringstream lines(reference.output);
  for (const Case& c : kCases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << c.name;
    EXPECT_EQ(line, c.expected) << c.name;
  }
}

TEST(SaslPrep, TextThatIsNotUtf8IsRefused) {
  for (const char* text : {"\xE9t\xE9", "\xC3", "\xED\xA0\x80", "\xC0\xAF"}) {
    EXPECT_EQ(pdf::SaslPrep(text).fault, Fault::kNotUtf8) << ToHex(text);
  }
}

// Every code point of planes 0 to 2 and 14 on its own, and every decomposed form of one, gives
// what the reference gives: the generated tables and the algorithm over them hold no gap.
TEST(SaslPrep, EveryCodePointAgreesWithPythonStringprep) {
  const auto reference = RunReference("sweep", "");
  ASSERT_EQ(reference.status, 0) << reference.output;
  std::map<std::string, std::string> expected;
  std::istringstream lines(reference.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "run") {
      uint32_t from = 0;
      uint32_t to = 0;
      std::string fault;
      words >> std::hex >> from >> to >> fault;
      for (uint32_t cp = from; cp <= to; ++cp) {
        std::ostringstream result;
        result << fault << ' ' << std::hex << cp;
        expected[ToHex(pdf::EncodeUtf8(cp))] = result.str();
      }
    } else {
      expected[first] = line.substr(first.size() + 1);
    }
  }
  ASSERT_GT(expected.size(), 100000u);
  size_t checked = 0;
  size_t failures = 0;
  const auto check = [&](const std::string& input, const std::string& wanted) {
    ++checked;
    const std::string got = Describe(pdf::SaslPrep(input));
    if (got != wanted && ++failures <= 20) {
      ADD_FAILURE() << ToHex(input) << ": " << got << ", reference " << wanted;
    }
  };
  for (char32_t cp = 0; cp < 0xF0000; ++cp) {
    if (cp == 0x30000) cp = 0xE0000;
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string utf8 = pdf::EncodeUtf8(cp);
    const auto listed = expected.find(ToHex(utf8));
    check(utf8, listed != expected.end() ? listed->second : "ok " + ToHex(utf8));
  }
  for (const auto& [hex, result] : expected) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    if (pdf::DecodeUtf8(bytes)->size() > 1) check(bytes, result);
  }
  EXPECT_EQ(failures, 0u) << "of " << checked;
}

}  // namespace
