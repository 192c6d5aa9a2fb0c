// The standard security handler (ISO 32000-1, 7.6.3): its building blocks against values derived
// independently from the standard, the protection properties, and protected files read back by
// qpdf, poppler and mupdf with the right, the wrong and no password.
#include "pdf/Security.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdf/Rc4.h"
#include "pdf/Resources.h"
#include "pdf/TextString.h"
#include "photoleaf/pdf/DateTime.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/pdf/Password.h"
#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Jpeg.h"
#include "tests/pdf/ExpectPdfError.h"
#include "tests/pdf/SecurityFileSupport.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TestSupport.h"

namespace {

using securitytest::ExpectLengthIsStored;
using securitytest::ExpectQuadrants;
using securitytest::FromHex;
using securitytest::Generate;
using securitytest::kFixedTime;
using securitytest::ToHex;
using securitytest::WriteQuadrantJpeg;

using pdf::TPDFDocument;
using testsupport::ObjectText;
using testsupport::ShellQuote;

// Object numbers of a one-page document showing one picture: page tree 1, page 2, information 3,
// picture 4, resources 5, content 6, catalog 7, and the encryption dictionary 8 when protected.
// Without a picture the catalog is 6 and the encryption dictionary 7.
constexpr int kInfoObject = 3;
constexpr int kPictureObject = 4;
constexpr int kContentObject = 6;
constexpr int kEncryptObject = 8;
constexpr int kEncryptObjectNoPicture = 7;

template <size_t N>
std::string AsString(const std::array<uint8_t, N>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}

std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  return all;
}

// Reads the PDF string (literal or hexadecimal) that follows `key` in a dictionary's text, with
// the escapes of ISO 32000-1 7.3.4.2 undone. Records a failure when there is none.
std::string StringEntry(const std::string& dictionary, const std::string& key) {
  size_t pos = std::string::npos;
  for (const char* next : {" ", "(", "<"}) {
    pos = std::min(pos, dictionary.find(key + next));
  }
  if (pos == std::string::npos) {
    ADD_FAILURE() << key << " not found in " << dictionary;
    return "";
  }
  pos += key.size();
  while (pos < dictionary.size() && dictionary[pos] == ' ') ++pos;
  if (pos < dictionary.size() && dictionary[pos] == '<') {
    std::string digits;
    for (++pos; pos < dictionary.size() && dictionary[pos] != '>'; ++pos) {
      if (std::isxdigit(static_cast<unsigned char>(dictionary[pos]))) digits += dictionary[pos];
    }
    if (digits.size() % 2 == 1) digits += '0';
    return FromHex(digits);
  }
  if (pos >= dictionary.size() || dictionary[pos] != '(') {
    ADD_FAILURE() << key << " is not followed by a string";
    return "";
  }
  std::string out;
  int depth = 1;
  for (++pos; pos < dictionary.size(); ++pos) {
    char c = dictionary[pos];
    if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return out;
    } else if (c == '\\' && pos + 1 < dictionary.size()) {
      c = dictionary[++pos];
      if (c >= '0' && c <= '7') {
        int value = 0;
        for (int digits = 0; digits < 3 && pos < dictionary.size() && dictionary[pos] >= '0' &&
                             dictionary[pos] <= '7';
             ++digits, ++pos) {
          value = value * 8 + (dictionary[pos] - '0');
        }
        --pos;
        out += static_cast<char>(value & 0xFF);
        continue;
      }
      static const std::string kEscapes = "nrtbf";
      static const std::string kMeanings = "\n\r\t\b\f";
      if (kEscapes.find(c) != std::string::npos) {
        out += kMeanings[kEscapes.find(c)];
        continue;
      }
      if (c == '\r' || c == '\n') {  // a line continuation
        if (c == '\r' && pos + 1 < dictionary.size() && dictionary[pos + 1] == '\n') ++pos;
        continue;
      }
    }
    out += c;
  }
  ADD_FAILURE() << key << ": unterminated string";
  return out;
}

// ---- building blocks ---------------------------------------------------------------------------

TEST(SecurityAlgorithms, PadPasswordKeepsTheFirst32BytesAndFillsFromThePaddingString) {
  const std::string padding =
      FromHex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");
  EXPECT_EQ(AsString(pdf::kPasswordPadding), padding);
  const std::string thirtyTwo = "0123456789abcdefghijklmnopqrstuv";
  const struct {
    std::string password;
    std::string padded;
  } cases[] = {
      {"", padding},
      {"abc", "abc" + padding.substr(0, 29)},
      {"\xE9\xFF\x80", "\xE9\xFF\x80" + padding.substr(0, 29)},
      {thirtyTwo, thirtyTwo},
      {thirtyTwo + "wxyz0123", thirtyTwo},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsString(pdf::PadPassword(c.password)), c.padded) << ToHex(c.password);
  }
}

TEST(SecurityAlgorithms, PermissionFlagsFollowTheBitsOfTheStandard) {
  const struct {
    const char* name;
    pdf::TPDFCtiptoOptions options;
    int32_t revision2;
    int32_t revision3;
  } cases[] = {
      {"none", {}, -64, -3904},
      {"all",
       {pdf::coPrint, pdf::coModifyStructure, pdf::coCopyInformation, pdf::coModifyAnnotation,
        pdf::coPrintHi, pdf::coFillAnnotation, pdf::coExtractInfo, pdf::coAssemble},
       -4,
       -4},
      {"print", {pdf::coPrint}, -60, -3900},
      {"modify", {pdf::coModifyStructure}, -56, -3896},
      {"copy", {pdf::coCopyInformation}, -48, -3888},
      {"annotate", {pdf::coModifyAnnotation}, -32, -3872},
      {"print high", {pdf::coPrintHi}, -64, -1856},
      {"fill forms", {pdf::coFillAnnotation}, -64, -3648},
      {"extract", {pdf::coExtractInfo}, -64, -3392},
      {"assemble", {pdf::coAssemble}, -64, -2880},
      {"print and copy", {pdf::coPrint, pdf::coCopyInformation}, -44, -3884},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pdf::PermissionFlags(c.options, pdf::kl40), c.revision2) << c.name;
    EXPECT_EQ(pdf::PermissionFlags(c.options, pdf::kl128), c.revision3) << c.name;
  }
}

// Values computed with an independent implementation of algorithms 1 to 5 of ISO 32000-1 (one
// that agrees with qpdf on files qpdf encrypted), for the file identifier 00 01 .. 0F, owner
// password "owner" and user password "user".
TEST(SecurityAlgorithms, KnownAnswersForBothRevisions) {
  const struct {
    pdf::TPDFKeyLength keyLength;
    int32_t permissions;
    const char* oValue;
    const char* key;
    const char* uValue;  // revision 3: the 16 bytes before the arbitrary tail
    const char* objectKey;
    const char* encrypted;
  } cases[] = {
      {pdf::kl40, -64, "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f",
       "4af232675c", "e27c6f3f9756c9e7e75c5cf703f477d9793fcc113f979355a879ed8c0dc17f0b",
       "74fcb1550f14a0cc7dca", "6a202c7a0f390798a2e1933acbcd"},
      {pdf::kl128, -3904, "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
       "ebc53cf170c71152a5ba9925bd0fefc3", "b8d04c0b647956d75df3b1f5a437ef97",
       "c3cdaf14b4d82fb4016ee461faf8c3d5", "e8384e8e893c5127324c3cae0c2b"},
  };
  const std::string fileId = FromHex("000102030405060708090a0b0c0d0e0f");
  std::array<uint8_t, 16> tail{};
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<uint8_t>(32 + 13 * i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto o = pdf::ComputeOValue("owner", "user", c.keyLength);
    EXPECT_EQ(ToHex(AsString(o)), c.oValue);
    const std::string key =
        pdf::ComputeEncryptionKey("user", o, c.permissions, fileId, c.keyLength);
    EXPECT_EQ(ToHex(key), c.key);
    const std::string u = AsString(pdf::ComputeUValue(key, fileId, c.keyLength, tail));
    if (c.keyLength == pdf::kl40) {
      EXPECT_EQ(ToHex(u), c.uValue);
    } else {
      EXPECT_EQ(ToHex(u.substr(0, 16)), c.uValue);
      EXPECT_EQ(u.substr(16), AsString(tail));
    }
    // Object 0x123456: the key takes the low three bytes of the number and generation 0.
    const std::string objectKey = pdf::ObjectKey(key, 0x123456);
    EXPECT_EQ(ToHex(objectKey), c.objectKey);
    EXPECT_EQ(ToHex(pdf::Rc4Crypt(objectKey, "Hello (world)\\")), c.encrypted);
  }
}

// ---- the document ------------------------------------------------------------------------------

TEST(SecurityProperties, ProtectionSettersAreRefusedWhileGeneratingAndKeepTheirValues) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.SetProtectionEnabled(true);
  doc.SetUserPassword("user");
  doc.SetOwnerPassword("owner");
  doc.SetProtectionOptions({pdf::coPrint});
  doc.SetProtectionKeyLength(pdf::kl128);
  doc.StartGeneration();

  using pdf::pdfResources::kInProgress;
  ExpectPdfError([&] { doc.SetProtectionEnabled(false); }, kInProgress);
  ExpectPdfError([&] { doc.SetUserPassword("other"); }, kInProgress);
  ExpectPdfError([&] { doc.SetOwnerPassword("other"); }, kInProgress);
  ExpectPdfError([&] { doc.SetProtectionOptions({}); }, kInProgress);
  doc.SetProtectionKeyLength(pdf::kl128);  // the current value: nothing happens
  ExpectPdfError([&] { doc.SetProtectionKeyLength(pdf::kl40); },
                 pdf::pdfResources::kCannotChangeValue);
  // Version 1.3 would take the key length back to 40 bits after the 128-bit key was made.
  ExpectPdfError([&] { doc.SetVersion(pdf::v13); }, kInProgress);

  EXPECT_TRUE(doc.ProtectionEnabled());
  EXPECT_EQ(doc.UserPassword(), "user");
  EXPECT_EQ(doc.OwnerPassword(), "owner");
  EXPECT_EQ(doc.ProtectionOptions(), pdf::TPDFCtiptoOptions{pdf::coPrint});
  EXPECT_EQ(doc.ProtectionKeyLength(), pdf::kl128);
  EXPECT_EQ(doc.Version(), pdf::v14);
  doc.FinishGeneration();

  const std::string pdf = out.str();
  EXPECT_EQ(pdf.substr(0, 10), "%PDF-1.4\r\n");
  EXPECT_NE(
      ObjectText(pdf, kEncryptObjectNoPicture).find("/V 2\r\n/R 3\r\n/Length 128\r\n/P -3900\r\n"),
      std::string::npos);
  // Once idle, the rules that keep version and key length consistent apply again.
  doc.SetVersion(pdf::v13);
  EXPECT_EQ(doc.ProtectionKeyLength(), pdf::kl40);
  doc.SetProtectionKeyLength(pdf::kl128);
  EXPECT_EQ(doc.Version(), pdf::v14);
}

TEST(SecurityProperties, EmptyDataAndUnprotectedDocumentsPassUnchanged) {
  for (const bool protect : {false, true}) {
    SCOPED_TRACE(protect ? "protected" : "not protected");
    TPDFDocument doc;
    std::ostringstream out;
    doc.SetOutputStream(&out);
    doc.SetProtectionEnabled(protect);
    doc.SetUserPassword("user");
    doc.StartGeneration();
    std::string empty;
    doc.EncryptStream(empty, 5);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(doc.EncryptString("", 5), "");
    std::string data = "stream data";
    doc.EncryptStream(data, 5);
    EXPECT_EQ(data == "stream data", !protect);
    EXPECT_EQ(data.size(), 11u);
    // A string and a stream of one object start the same key stream; other objects do not.
    EXPECT_EQ(doc.EncryptString("stream data", 5), data);
    EXPECT_EQ(doc.EncryptString("stream data", 6) == data, !protect);
    doc.CancelGeneration();
  }
}

// The encryption dictionary and an information string of a document whose file identifier is
// fixed, against values computed independently. With no owner password the owner value is made
// from the user password (so the empty string does not open the file as owner).
TEST(SecurityProperties, EncryptionDictionaryAndStringsMatchKnownValues) {
  const struct {
    pdf::TPDFKeyLength keyLength;
    const char* lines;
    const char* oValue;
    const char* uValue;  // revision 3: the first 16 bytes
    const char* title;   // "No Title" encrypted for object 3
  } cases[] = {
      {pdf::kl40, "<</Filter /Standard\r\n/V 1\r\n/R 2\r\n/P -64\r\n/O (",
       "8ec99e00c3d184910a4064df0f9516b041362b9bf1dc3f68d15bf71fb16dc5f3",
       "b814ff8a631bdf73c758aff455fc89d5c716109b626aa9f9a4f7f4ca3ac3e833", "fe358ab121ff9b01"},
      {pdf::kl128, "<</Filter /Standard\r\n/V 2\r\n/R 3\r\n/Length 128\r\n/P -3904\r\n/O (",
       "ce69e44fd4717582076b810914829e577152c3110ee581d65e53c64a4e8f578d",
       "2f4e9a470ef82324bb33ad3fa72f415c", "a7d6bfbbd6d30c84"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    TPDFDocument doc;
    std::ostringstream out;
    doc.SetFileName("out.pdf");
    doc.SetClockForTesting([] { return kFixedTime; });
    doc.SetOutputStream(&out);
    doc.SetProtectionEnabled(true);
    doc.SetUserPassword("user");
    doc.SetProtectionKeyLength(c.keyLength);
    doc.StartGeneration();
    doc.FinishGeneration();
    const std::string pdf = out.str();

    const testsupport::PdfLayout layout = testsupport::ParseLayout(pdf);
    EXPECT_NE(layout.trailer.find("/Encrypt 7 0 R\r\n/ID [<d1a934ba5d41492a3b670ace4e313d0c>"
                                  "<d1a934ba5d41492a3b670ace4e313d0c>]\r\n"),
              std::string::npos)
        << layout.trailer;
    const std::string dictionary = ObjectText(pdf, kEncryptObjectNoPicture);
    EXPECT_EQ(dictionary.find(c.lines), 9u) << dictionary;
    EXPECT_EQ(ToHex(StringEntry(dictionary, "/O")), c.oValue);
    const std::string u = StringEntry(dictionary, "/U");
    EXPECT_EQ(u.size(), 32u);
    EXPECT_EQ(ToHex(c.keyLength == pdf::kl40 ? u : u.substr(0, 16)), c.uValue);
    EXPECT_EQ(dictionary.substr(dictionary.size() - 15), ")\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(ToHex(StringEntry(ObjectText(pdf, kInfoObject), "/Title")), c.title);
  }
}

// The arbitrary second half of a revision-3 user value: bytes in 32..231, new every time.
TEST(SecurityProperties, Revision3UserValueTailIsRandomWithin32To231) {
  std::set<std::string> tails;
  for (int run = 0; run < 8; ++run) {
    TPDFDocument doc;
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(pdf::kl128);
    const std::string u = StringEntry(ObjectText(Generate(doc, ""), kEncryptObjectNoPicture), "/U");
    ASSERT_EQ(u.size(), 32u);
    for (size_t i = 16; i < 32; ++i) {
      EXPECT_GE(static_cast<uint8_t>(u[i]), 32);
      EXPECT_LE(static_cast<uint8_t>(u[i]), 231);
    }
    tails.insert(u.substr(16));
  }
  EXPECT_EQ(tails.size(), 8u);
}

TEST(SecurityProperties, EveryGenerationGetsItsOwnKey) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.SetFileName("same.pdf");
  doc.SetProtectionEnabled(true);
  std::vector<std::string> ids;
  std::vector<std::string> keys;
  for (const int millisecond : {250, 251, 250}) {
    doc.SetClockForTesting([=] {
      pdf::TDateTime t = kFixedTime;
      t.millisecond = millisecond;
      return t;
    });
    doc.StartGeneration();
    ids.push_back(doc.FileID());
    keys.push_back(doc.Security()->EncryptionKey());
    doc.CancelGeneration();
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_EQ(keys[0], keys[2]);
}

// Passwords are UTF-8 and are hashed in PDFDocEncoding (ISO 32000-1, Annex D), the form readers
// hand the RC4 security handler: each text gives the key of the byte string it stands for there.
// Text that is not UTF-8 is hashed as the bytes given.
TEST(SecurityProperties, Utf8PasswordsAreHashedInPdfDocEncoding) {
  const struct {
    const char* password;
    const char* bytes;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},                                        // été
      {"\xE2\x82\xACuro", "\xA0uro"},                                            // €uro
      {"na\xC3\xAFve\xE2\x80\x94x", "na\xEFve\x84x"},                            // naïve—x
      {"\xC5\x92uvre \xE2\x80\xA6 \xC5\x81\xC5\xBE", "\x96uvre \x83 \x95\x9E"},  // Œuvre … Łž
      {"ascii", "ascii"},
      {"\xE9t\xE9\xFF", "\xE9t\xE9\xFF"},  // not UTF-8: taken as bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToHex(c.password));
    for (const pdf::TPDFKeyLength keyLength : {pdf::kl40, pdf::kl128}) {
      std::string keys[2];
      const char* given[2] = {c.password, c.bytes};
      for (int i = 0; i < 2; ++i) {
        TPDFDocument doc;
        doc.SetProtectionEnabled(true);
        doc.SetProtectionKeyLength(keyLength);
        doc.SetUserPassword(given[i]);
        doc.SetOwnerPassword(given[i]);
        Generate(doc, "", &keys[i]);
      }
      EXPECT_EQ(ToHex(keys[0]), ToHex(keys[1]));
    }
  }
}

// A character without a PDFDocEncoding code cannot be handed to a reader: the password is refused
// before anything is written, and the document keeps the password it had.
TEST(SecurityProperties, PasswordsWithCharactersOutsidePdfDocEncodingAreRefused) {
  const struct {
    const char* password;
    const char* refused;  // nullptr: accepted
  } cases[] = {
      {"\xCE\xA9", "\xCE\xA9"},                               // Ω
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5"},           // 日本
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // € and an emoji
      {"caf\xC3\xA9 \xC4\x85", "\xC4\x85"},                   // café ą
      {"", nullptr},
      {"\xC3\xA9t\xC3\xA9", nullptr},  // été
      {"\xE2\x82\xACuro", nullptr},    // €uro
      {"\xCE", nullptr},               // not UTF-8: raw bytes
      {"\xE9t\xE9\xA7\xFF\x80", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToHex(c.password));
    const auto refused = pdf::UnencodablePasswordCharacter(c.password);
    ASSERT_EQ(refused.has_value(), c.refused != nullptr);
    TPDFDocument doc;
    doc.SetUserPassword("before");
    doc.SetOwnerPassword("before");
    if (refused) {
      EXPECT_EQ(*refused, c.refused);
      ExpectPdfError([&] { doc.SetUserPassword(c.password); },
                     pdf::pdfResources::kPasswordNotEncodable);
      ExpectPdfError([&] { doc.SetOwnerPassword(c.password); },
                     pdf::pdfResources::kPasswordNotEncodable);
      EXPECT_EQ(doc.UserPassword(), "before");
      EXPECT_EQ(doc.OwnerPassword(), "before");
    } else {
      doc.SetUserPassword(c.password);
      doc.SetOwnerPassword(c.password);
      EXPECT_EQ(doc.UserPassword(), c.password);
      EXPECT_EQ(doc.OwnerPassword(), c.password);
    }
  }
}

// ---- protected files read by independent readers -----------------------------------------------

const std::string kThirtyTwo = "Zy0-Xw1+Vu2*Ts3/Rq4%Po5&Nm6!Lk7?";
const std::string kOwnerThirtyTwo = "O" + kThirtyTwo.substr(1);
// 41 characters, 32 of them before "|"; many take two or three bytes of UTF-8.
const std::string kLongText =
    "Gar\xC3\xA7on-\xC5\x92uvre\xE2\x80\x94\xE2\x82\xACuro\xE2\x80\xA6\xC3\x86r\xC3\xB8sk\xC3\xB8"
    "bing-\xC3\x91"
    "ab|and\xC3\xBA!\xC3\x8Fle";

struct FileCase {
  const char* name;
  pdf::TPDFKeyLength keyLength;
  std::string user;
  std::string owner;
  pdf::TPDFCtiptoOptions options;
  pdf::TCompressionType compression;
  int32_t permissions;
  // The passwords are UTF-8 text, given to every reader as typed; otherwise raw bytes.
  bool utf8 = true;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

const FileCase kFileCases[] = {
    // What the application writes: a user password, nothing else.
    {"Key40UserOnly", pdf::kl40, "secret", "", {}, pdf::ctFlate, -64},
    {"Key128UserOnly", pdf::kl128, "secret", "", {}, pdf::ctNone, -3904},
    {"Key40OwnerOnly", pdf::kl40, "", "boss", {pdf::coPrint}, pdf::ctNone, -60},
    {"Key128OwnerOnly",
     pdf::kl128,
     "",
     "boss",
     {pdf::coPrint, pdf::coPrintHi},
     pdf::ctFlate,
     -1852},
    {"Key128NoPasswords", pdf::kl128, "", "", {}, pdf::ctFlate, -3904},
    {"Key40UserAndOwner", pdf::kl40, "u", "o", {pdf::coCopyInformation}, pdf::ctFlate, -48},
    {"Key40Exactly32", pdf::kl40, kThirtyTwo, kOwnerThirtyTwo, {}, pdf::ctFlate, -64},
    {"Key128Exactly32", pdf::kl128, kThirtyTwo, "", {}, pdf::ctNone, -3904},
    {"Key40Forty",
     pdf::kl40,
     kThirtyTwo + "ignored!",
     kOwnerThirtyTwo + "ignored!",
     {},
     pdf::ctNone,
     -64},
    {"Key128Forty",
     pdf::kl128,
     kThirtyTwo + "ignored!",
     kOwnerThirtyTwo + "ignored!",
     {},
     pdf::ctFlate,
     -3904},
    {"Key40BytesAbove127",
     pdf::kl40,
     "\xE9t\xE9\xA7\xFF\x80",
     "\xC0wn\xE9r",
     {},
     pdf::ctFlate,
     -64,
     false},
    {"Key128BytesAbove127",
     pdf::kl128,
     "\xE9t\xE9\xA7\xFF\x80",
     "\xC0wn\xE9r",
     {},
     pdf::ctNone,
     -3904,
     false},
    // Text beyond ASCII, typed as UTF-8, as the window and the command line pass it.
    {"Key40Accented", pdf::kl40, "\xC3\xA9t\xC3\xA9", "", {}, pdf::ctFlate, -64},  // été
    {"Key128EuroAndOwner",
     pdf::kl128,
     "\xE2\x82\xACuro",  // €uro
     "\xC5\x92uvre",     // Œuvre
     {pdf::coPrint},
     pdf::ctNone,
     -3900},
    {"Key40DashAndDiaeresis",
     pdf::kl40,
     "na\xC3\xAFve\xE2\x80\x94x",
     "",
     {},
     pdf::ctNone,
     -64},  // naïve—x
    {"Key128FortyCharacters", pdf::kl128, kLongText, kLongText.substr(1), {}, pdf::ctFlate, -3904},
};

// The information texts of every protected file: every byte value as one text (not UTF-8, so
// written as its raw bytes) as the title, the characters that need escaping, an empty text, and
// UTF-8 text outside PDFDocEncoding.
const std::string kAuthor = "Ann (O'Neil) \\ back\\slash\r\nline two\rthree\nfour (";
const std::string kKeywords = "\xC3\x89t\xC3\xA9 \xCE\xA9";  // Été Ω

class SecurityFiles : public ::testing::TestWithParam<FileCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testsupport::TempDir>();
    jpegPath_ = dir_->File("quadrants.jpg");
    jpeg_ = WriteQuadrantJpeg(jpegPath_);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static void Configure(TPDFDocument& doc, const FileCase& c, bool protect) {
    doc.SetCompression(c.compression);
    doc.DocumentInfo().SetTitle(AllBytes());
    doc.DocumentInfo().SetAuthor(kAuthor);
    doc.DocumentInfo().SetSubject("");
    doc.DocumentInfo().SetKeywords(kKeywords);
    doc.SetProtectionEnabled(protect);
    doc.SetProtectionKeyLength(c.keyLength);
    doc.SetUserPassword(c.user);
    doc.SetOwnerPassword(c.owner);
    doc.SetProtectionOptions(c.options);
  }

  static std::unique_ptr<testsupport::TempDir> dir_;
  static std::string jpegPath_;
  static std::string jpeg_;
};

std::unique_ptr<testsupport::TempDir> SecurityFiles::dir_;
std::string SecurityFiles::jpegPath_;
std::string SecurityFiles::jpeg_;

// qpdf takes UTF-8 text and converts it itself ("unicode"), or raw bytes as they are ("bytes").
std::string Qpdf(const std::string& password, bool utf8 = false) {
  return std::string("qpdf --password-mode=") + (utf8 ? "unicode" : "bytes") +
         " --password=" + ShellQuote(password) + " ";
}

// The "encrypt" section of qpdf's JSON view of the file opened with `password`.
std::string QpdfEncryption(const std::string& path, const std::string& password, bool utf8) {
  return testsupport::Run(Qpdf(password, utf8) +
                          "--json --json-key=encrypt --show-encryption-key " + ShellQuote(path))
      .output;
}

// What qpdf writes to standard output for `arguments`, its messages kept apart.
std::string QpdfOutput(const std::string& path, const std::string& password, bool utf8,
                       const std::string& arguments, const std::string& scratch) {
  const auto r = testsupport::Run(Qpdf(password, utf8) + arguments + " " + ShellQuote(path) +
                                  " > " + ShellQuote(scratch));
  EXPECT_EQ(r.status, 0) << arguments << ": " << r.output;
  return testsupport::ReadFile(scratch);
}

// The first `count` characters of UTF-8 text.
std::string FirstCharacters(const std::string& utf8, size_t count) {
  size_t end = 0;
  for (size_t seen = 0; end < utf8.size(); ++end) {
    const bool starts = (static_cast<uint8_t>(utf8[end]) & 0xC0) != 0x80;
    if (starts && seen++ == count) break;
  }
  return utf8.substr(0, end);
}

// poppler's pdfinfo and pdftoppm (22.12) hash the bytes of -upw/-opw as given, with no
// conversion from the terminal's UTF-8, so they are given the PDFDocEncoding bytes of the text
// (ISO 32000-1, Annex D; the characters the passwords here use). Other readers get the text.
std::string ForPoppler(std::string password) {
  static const std::pair<const char*, const char*> kCodes[] = {
      {"\xC3\xA7", "\xE7"},     {"\xC3\xA9", "\xE9"},     {"\xC3\xAF", "\xEF"},
      {"\xC3\xB8", "\xF8"},     {"\xC3\xBA", "\xFA"},     {"\xC3\x86", "\xC6"},
      {"\xC3\x8F", "\xCF"},     {"\xC3\x91", "\xD1"},     {"\xC5\x92", "\x96"},
      {"\xE2\x80\x94", "\x84"}, {"\xE2\x80\xA6", "\x83"}, {"\xE2\x82\xAC", "\xA0"}};
  for (const auto& [utf8, code] : kCodes) {
    for (size_t at = password.find(utf8); at != std::string::npos; at = password.find(utf8, at)) {
      password.replace(at, std::strlen(utf8), code);
    }
  }
  return password;
}

// mupdf takes a password as UTF-8 and converts it to PDFDocEncoding, so a password of raw bytes
// is given the characters its bytes stand for there: ASCII, the bullet for 0x80 and Latin-1 from
// 0xA1 (the passwords here use no other bytes).
std::string ForMupdf(const std::string& password) {
  std::string out;
  for (const char ch : password) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b == 0x80) {
      out += "\xE2\x80\xA2";
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

TEST_P(SecurityFiles, IndependentReadersOpenDecryptAndRenderIt) {
  const FileCase& c = GetParam();
  // Passwords count up to their 32nd byte, which is their 32nd character in PDFDocEncoding. Raw
  // bytes are cut before they reach the readers; text is given whole, as a user would type it.
  const std::string user = c.utf8 ? c.user : c.user.substr(0, 32);
  const std::string owner = c.utf8 ? c.owner : c.owner.substr(0, 32);
  const std::string ownerOrUser = owner.empty() ? user : owner;
  const bool r3 = c.keyLength == pdf::kl128;
  const auto forPoppler = [&](const std::string& p) { return c.utf8 ? ForPoppler(p) : p; };
  const auto forMupdf = [&](const std::string& p) { return c.utf8 ? p : ForMupdf(p); };

  TPDFDocument doc;
  Configure(doc, c, true);
  std::string key;
  const std::string pdf = Generate(doc, jpegPath_, &key);
  TPDFDocument plainDoc;
  Configure(plainDoc, c, false);
  const std::string plain = Generate(plainDoc, jpegPath_);

  const std::string path = dir_->File(std::string(c.name) + ".pdf");
  testsupport::WriteFile(path, pdf);
  const std::string scratch = dir_->File(std::string(c.name) + ".out");

  // Our own layout: the dictionary is referenced, nothing readable is left in clear, streams
  // keep their stored length, an empty string stays empty.
  const testsupport::PdfLayout layout = testsupport::ParseLayout(pdf);
  EXPECT_NE(layout.trailer.find("/Encrypt 8 0 R\r\n"), std::string::npos) << layout.trailer;
  EXPECT_EQ(pdf.substr(0, 8), r3 ? "%PDF-1.4" : "%PDF-1.3");
  for (const std::string& clear : {std::string("Ardenvox"), std::string("O'Neil"),
                                   std::string("Im0 Do"), jpeg_.substr(0, 11)}) {
    EXPECT_EQ(pdf.find(clear), std::string::npos) << "in clear: " << clear;
  }
  EXPECT_NE(ObjectText(pdf, kInfoObject).find("\r\n/Subject ()\r\n"), std::string::npos);
  ExpectLengthIsStored(pdf, kPictureObject);
  ExpectLengthIsStored(pdf, kContentObject);
  EXPECT_EQ(testsupport::StreamData(pdf, kPictureObject).size(), jpeg_.size());

  // qpdf: revision, key length, permissions and key; which password is which.
  const std::string encryption = QpdfEncryption(path, user, c.utf8);
  for (const std::string& expected :
       {std::string("\"userpasswordmatched\": true"),
        "\"P\": " + std::to_string(c.permissions) + ",",
        std::string(r3 ? "\"R\": 3," : "\"R\": 2,"), std::string(r3 ? "\"V\": 2," : "\"V\": 1,"),
        std::string(r3 ? "\"bits\": 128," : "\"bits\": 40,"), "\"key\": \"" + ToHex(key) + "\"",
        std::string("\"ownerpasswordmatched\": ") +
            (owner.empty() || owner == user ? "true" : "false")}) {
    EXPECT_NE(encryption.find(expected), std::string::npos) << expected << " in " << encryption;
  }
  EXPECT_NE(QpdfEncryption(path, ownerOrUser, c.utf8).find("\"ownerpasswordmatched\": true"),
            std::string::npos);
  if (!user.empty() || !owner.empty()) {
    // The empty string is the owner password only when both passwords are empty.
    EXPECT_EQ(QpdfEncryption(path, "", false).find("\"ownerpasswordmatched\": true"),
              std::string::npos);
  }
  const auto check = testsupport::Run(Qpdf(user, c.utf8) + "--check " + ShellQuote(path));
  EXPECT_EQ(check.status, 0) << check.output;

  // qpdf decrypts the information texts, the picture and the content to what went in.
  const std::string info = QpdfOutput(path, user, c.utf8, "--show-object=3", scratch);
  EXPECT_EQ(StringEntry(info, "/Title"), AllBytes());
  EXPECT_EQ(StringEntry(info, "/Author"), pdf::EncodeTextString(kAuthor));
  EXPECT_EQ(StringEntry(info, "/Subject"), "");
  EXPECT_EQ(StringEntry(info, "/Keywords"), pdf::EncodeTextString(kKeywords));
  EXPECT_EQ(StringEntry(info, "/Creator"), "Ardenvox program");
  EXPECT_EQ(StringEntry(info, "/Producer"), "Ardenvox 3.x");
  EXPECT_EQ(StringEntry(info, "/CreationDate"), "D:20260131235907");
  EXPECT_TRUE(QpdfOutput(path, user, c.utf8, "--show-object=4 --raw-stream-data", scratch) == jpeg_)
      << "the picture's bytes differ from the JPEG file";
  std::string content = testsupport::StreamData(plain, kContentObject);
  if (c.compression == pdf::ctFlate) content = testsupport::Inflate(content);
  EXPECT_NE(content.find("/Im0 Do"), std::string::npos);
  EXPECT_EQ(QpdfOutput(path, user, c.utf8, "--show-object=6 --filtered-stream-data", scratch),
            content);

  // poppler and mupdf render it with the user password and open it with the owner password.
  const std::string popplerDir = dir_->File(std::string(c.name) + "-poppler");
  std::filesystem::create_directory(popplerDir);
  const auto pages = testsupport::RenderWithPoppler(path, popplerDir, 72, forPoppler(user));
  ASSERT_EQ(pages.size(), 1u);
  ExpectQuadrants(pages[0], "pdftoppm");
  const auto popplerInfo = testsupport::Run("pdfinfo -opw " + ShellQuote(forPoppler(ownerOrUser)) +
                                            " " + ShellQuote(path));
  EXPECT_EQ(popplerInfo.status, 0) << popplerInfo.output;
  EXPECT_NE(popplerInfo.output.find("\nKeywords:        " + kKeywords + "\n"), std::string::npos)
      << popplerInfo.output;
  const std::string ppm = dir_->File(std::string(c.name) + "-mupdf.ppm");
  const auto draw = testsupport::Run("mutool draw -q -r 72 -p " + ShellQuote(forMupdf(user)) +
                                     " -o " + ShellQuote(ppm) + " " + ShellQuote(path));
  EXPECT_EQ(draw.status, 0) << draw.output;
  ExpectQuadrants(ppm, "mutool draw");
  const auto mupdfInfo = testsupport::Run("mutool info -p " + ShellQuote(forMupdf(ownerOrUser)) +
                                          " " + ShellQuote(path));
  EXPECT_EQ(mupdfInfo.status, 0) << mupdfInfo.output;

  // Without the user password every reader refuses the file; with an empty one none is needed.
  for (const std::string& wrong : {std::string(""), std::string("wrong")}) {
    if (user.empty()) break;
    SCOPED_TRACE("password \"" + wrong + "\"");
    EXPECT_EQ(testsupport::Run(Qpdf(wrong) + "--check " + ShellQuote(path)).status, 2);
    EXPECT_NE(testsupport::Run("pdfinfo -upw " + ShellQuote(wrong) + " " + ShellQuote(path)).status,
              0);
    EXPECT_NE(
        testsupport::Run("mutool info -p " + ShellQuote(wrong) + " " + ShellQuote(path)).status, 0);
  }
  // Text beyond ASCII is not hashed as its UTF-8 bytes: poppler, which takes the bytes as they
  // are, refuses those (qpdf cannot tell: it retries a refused password in other encodings).
  if (c.utf8 && ForPoppler(user) != user) {
    EXPECT_NE(testsupport::Run("pdfinfo -upw " + ShellQuote(user) + " " + ShellQuote(path)).status,
              0);
  }
  if (user.empty()) {
    EXPECT_EQ(testsupport::QpdfCheck(path).status, 0);
    EXPECT_EQ(testsupport::PdfInfo(path)["Keywords"], kKeywords);
    EXPECT_EQ(testsupport::Run("mutool info " + ShellQuote(path)).status, 0);
  }

  // Longer passwords behave exactly as their first 32 bytes: the same owner value and key.
  if (c.user.size() > 32 || c.owner.size() > 32) {
    TPDFDocument twin;
    Configure(twin, c, true);
    twin.SetUserPassword(c.utf8 ? FirstCharacters(user, 32) : user);
    twin.SetOwnerPassword(c.utf8 ? FirstCharacters(owner, 32) : owner);
    std::string twinKey;
    const std::string twinPdf = Generate(twin, jpegPath_, &twinKey);
    EXPECT_EQ(twinKey, key);
    EXPECT_EQ(StringEntry(ObjectText(twinPdf, kEncryptObject), "/O"),
              StringEntry(ObjectText(pdf, kEncryptObject), "/O"));
    EXPECT_NE(QpdfEncryption(path, c.user, c.utf8).find("\"userpasswordmatched\": true"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Security, SecurityFiles, ::testing::ValuesIn(kFileCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A picture larger than one read buffer, left in its file and encrypted piece by piece, decrypts
// to the file's exact bytes.
TEST(SecurityLargePicture, EncryptedPieceByPieceDecryptsToTheFile) {
  testsupport::TempDir dir;
  platform::Bitmap noise(1100, 1100, platform::PixelFormat::k24Bit);
  uint32_t state = 12345;
  for (int y = 0; y < noise.Height(); ++y) {
    uint8_t* row = noise.Row(y);
    for (size_t i = 0; i < noise.Stride(); ++i) {
      state = state * 1103515245u + 12345u;
      row[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  const std::string jpegPath = dir.File("noise.jpg");
  const std::string jpeg = platform::EncodeJpeg(noise, 100);
  testsupport::WriteFile(jpegPath, jpeg);
  ASSERT_GT(jpeg.size(), 2u << 20);

  TPDFDocument doc;
  doc.SetProtectionEnabled(true);
  doc.SetProtectionKeyLength(pdf::kl128);
  doc.SetUserPassword("pieces");
  doc.Images().SetMemoryBudget(0);  // the picture stays in its file until it is written
  const std::string path = dir.File("large.pdf");
  testsupport::WriteFile(path, Generate(doc, jpegPath));
  const auto r = testsupport::Run(Qpdf("pieces") + "--show-object=4 --raw-stream-data " +
                                  ShellQuote(path) + " > " + ShellQuote(dir.File("picture.jpg")));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(testsupport::ReadFile(dir.File("picture.jpg")) == jpeg);
}

}  // namespace
