// The AES-256 security handler (revision 6, ISO 32000-2, 7.6.4): the hash of algorithm 2.B and
// the dictionary values against values computed independently, the password rules, and protected
// files read back by qpdf, poppler and mupdf with the right, the wrong and no password.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/Crypto.h"
#include "pdf/Resources.h"
#include "pdf/SaslPrep.h"
#include "pdf/Security.h"
#include "pdf/TextString.h"
#include "photoleaf/pdf/DateTime.h"
#include "photoleaf/pdf/Document.h"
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

// Object numbers of a one-page document showing one picture: information 3, picture 4, content
// 6, catalog 7, the encryption dictionary 8. Without a picture the encryption dictionary is 7.
constexpr int kPictureObject = 4;
constexpr int kContentObject = 6;
constexpr int kCatalogObject = 7;
constexpr int kEncryptObject = 8;

// The hexadecimal string that follows `key` in a dictionary as qpdf or our writer prints it.
std::string HexEntry(const std::string& dictionary, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(dictionary, m, std::regex(key + " ?<([0-9A-Fa-f]*)>"))) {
    ADD_FAILURE() << key << " not found in " << dictionary;
    return "";
  }
  return FromHex(m[1].str());
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// ---- building blocks ---------------------------------------------------------------------------

// Known answers computed with Python, following algorithm 2.B of ISO 32000-2 step by step with
// hashlib for SHA-256/384/512 and the 'cryptography' package for AES: K = SHA-256(password, salt,
// U); then rounds of E = AES-128-CBC(key K[0..16], IV K[16..32], 64 x (password, K, U)) and
// K = SHA-2 of E as the first 16 bytes of E modulo 3 choose it, at least 64 of them, until E's
// last byte is at most the round number less 32.
TEST(AesSecurityAlgorithms, HashMatchesKnownAnswers) {
  const struct {
    std::string password;
    std::string salt;
    std::string userValue;
    const char* hash;
  } cases[] = {
      {"", FromHex("0001020304050607"), "",
       "1403c04eb647d2e60452dfc4eb0a5e0cf322e8a83a759eabbd17d498a93ba041"},
      {"user", FromHex("0102030405060708"), "",
       "17424b40ead366f7ddef0ff073608aa68ba701714b5cef3409b94c4ffa763726"},
      {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "saltsalt", "",
       "c2386d61650c03ff856ec3ddfaed077c43be9c169a7813504a7c1a59d9259704"},
      // 127 bytes: '!' to 'z', then '!' to 'E'.
      {[] {
         std::string p;
         for (int i = 0; i < 127; ++i) p += static_cast<char>(33 + i % 90);
         return p;
       }(),
       FromHex("0001020304050607"), "",
       "68d02e6a5b36f7c05302989822cd31d82b79d899f9e35c6174436cb42301e118"},
      // The owner's hash takes in the 48 bytes of /U (here 100 to 147).
      {"owner", FromHex("0001020304050607"),
       FromHex(
           "6465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d"
           "8e8f90919293"),
       "5e7d9518216d8c43c16a0313746f005b37a4ca9f83c3d7f3eb8f97506bead83f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHex(pdf::HashR6(c.password, c.salt, c.userValue)), c.hash) << ToHex(c.password);
  }
}

// The same Python program, going on with algorithms 8 to 10, gave the values of a dictionary for
// the file key 00 01 .. 1F, the salts 40 41 .. 5F, the permissions block's last bytes "WXYZ", user
// "user", owner "owner", P -3904.
TEST(AesSecurityAlgorithms, DictionaryValuesMatchKnownAnswers) {
  std::string key;
  std::string salts;
  for (int i = 0; i < 32; ++i) {
    key += static_cast<char>(i);
    salts += static_cast<char>(0x40 + i);
  }
  const pdf::R6Values v = pdf::ComputeR6Values("user", "owner", key, -3904, salts, "WXYZ");
  EXPECT_EQ(ToHex(v.u),
            "f35302a24eefc615da6585286ce828016dc6f6d1e22f9dafe379fca5a8088e1c4041424344454647"
            "48494a4b4c4d4e4f");
  EXPECT_EQ(ToHex(v.ue), "d3ad4ba1f8380a0e18dd2ddf2ac5b717acd19b7fc536391e1fc8e23664d00387");
  EXPECT_EQ(ToHex(v.o),
            "b5dafba3714d1a56922cf7d0184208a448db394a2c041986fd12ad206a3e9f52505152535455565758"
            "595a5b5c5d5e5f");
  EXPECT_EQ(ToHex(v.oe), "97b88df44548db2a26606d8c4360a5cf049c06a64293eb9b8a7ef03297aa62bf");
  EXPECT_EQ(ToHex(v.perms), "8292dd1969a5a19293b6ee15dce67f97");
  // With no owner password the user password takes its place.
  const pdf::R6Values same = pdf::ComputeR6Values("user", "", key, -3904, salts, "WXYZ");
  EXPECT_EQ(same.o, pdf::ComputeR6Values("user", "user", key, -3904, salts, "WXYZ").o);
}

// qpdf makes a revision-6 file with the passwords; its salts and its key, read back, give its
// hashes and wrapped keys through our functions.
TEST(AesSecurityAlgorithms, ReproducesTheValuesQpdfWrites) {
  testsupport::TempDir dir;
  const std::string plain = dir.File("plain.pdf");
  {
    TPDFDocument doc;
    doc.SetFileName(plain);
    doc.StartGeneration();
    doc.FinishGeneration();
  }
  const struct {
    std::string user;
    std::string owner;
  } cases[] = {
      {"user", "owner"},
      {"", "boss"},
      {"\xC3\xA9t\xC3\xA9 \xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C",
       "\xE6\x97\xA5\xE6\x9C\xAC"},  // "été Пароль", "日本"
      // The longest a password counts. (qpdf 11.3 hashes a longer one whole when it encrypts,
      // though it cuts it after 127 bytes when it opens a file, as mupdf and ISO 32000-2 do: a
      // file it makes with one opens nowhere.)
      {Repeat("\xC3\xA9", 63) + "x", Repeat("x", 127)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string path = dir.File("qpdf.pdf");
    const auto made =
        testsupport::Run("qpdf --encrypt " + ShellQuote(c.user) + " " + ShellQuote(c.owner) +
                         " 256 -- " + ShellQuote(plain) + " " + ShellQuote(path));
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string open = "qpdf --password=" + ShellQuote(c.owner) + " ";
    const std::string trailer =
        testsupport::Run(open + "--show-object=trailer " + ShellQuote(path)).output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(trailer, m, std::regex("/Encrypt ([0-9]+) 0 R"))) << trailer;
    const std::string dictionary =
        testsupport::Run(open + "--show-object=" + m[1].str() + " " + ShellQuote(path)).output;
    const std::string json =
        testsupport::Run(open + "--json --json-key=encrypt --show-encryption-key " +
                         ShellQuote(path))
            .output;
    ASSERT_TRUE(std::regex_search(json, m, std::regex("\"key\": \"([0-9a-f]{64})\""))) << json;
    const std::string key = FromHex(m[1].str());

    const std::string u = HexEntry(dictionary, "/U");
    const std::string o = HexEntry(dictionary, "/O");
    ASSERT_EQ(u.size(), 48u);
    ASSERT_EQ(o.size(), 48u);
    const std::string user = pdf::PreparePasswordR6(c.user);
    const std::string owner = pdf::PreparePasswordR6(c.owner);
    EXPECT_EQ(ToHex(pdf::HashR6(user, u.substr(32, 8), "")), ToHex(u.substr(0, 32)));
    EXPECT_EQ(ToHex(pdf::HashR6(owner, o.substr(32, 8), u)), ToHex(o.substr(0, 32)));
    const std::string zeroIv(16, '\0');
    EXPECT_EQ(ToHex(pdf::AesNoPadding(false, pdf::HashR6(user, u.substr(40, 8), ""), zeroIv,
                                      HexEntry(dictionary, "/UE"))),
              ToHex(key));
    EXPECT_EQ(ToHex(pdf::AesNoPadding(false, pdf::HashR6(owner, o.substr(40, 8), u), zeroIv,
                                      HexEntry(dictionary, "/OE"))),
              ToHex(key));
    // The permissions block: P (-4, everything) as 64 bits, 'T', "adb".
    EXPECT_EQ(
        ToHex(pdf::AesNoPadding(false, key, "", HexEntry(dictionary, "/Perms")).substr(0, 12)),
        "fcffffffffffffff54616462");
  }
}

// Strings and streams: a fresh IV before each, padding to whole blocks, and data fed in pieces of
// any size decrypt to what went in.
TEST(AesSecurityAlgorithms, DataIsPaddedAfterAFreshIvAndMayComeInPieces) {
  TPDFDocument doc;
  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.SetProtectionEnabled(true);
  doc.SetProtectionKeyLength(pdf::klAES256);
  doc.StartGeneration();
  const pdf::TPDFSecurity& security = *doc.Security();
  const std::string key = security.EncryptionKey();
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(doc.ObjectKeyFor(5), key);  // one key for every object
  const auto decrypt = [&](const std::string& stored) {
    EXPECT_EQ(stored.size() % 16, 0u);
    std::string plain = pdf::AesNoPadding(false, key, stored.substr(0, 16), stored.substr(16));
    const auto pad = static_cast<uint8_t>(plain.back());
    EXPECT_TRUE(pad >= 1 && pad <= 16);
    EXPECT_EQ(plain.substr(plain.size() - pad), std::string(pad, static_cast<char>(pad)));
    return plain.substr(0, plain.size() - pad);
  };
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  for (const size_t size :
       {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{1000}}) {
    SCOPED_TRACE(size);
    const std::string plain = data.substr(0, size);
    const std::string stored = doc.EncryptString(plain, 5);
    EXPECT_EQ(stored.size(), security.EncryptedSize(size));
    EXPECT_EQ(stored.size(), 16 + (size / 16 + 1) * 16);
    EXPECT_EQ(decrypt(stored), plain);
    EXPECT_NE(doc.EncryptString(plain, 5).substr(0, 16), stored.substr(0, 16));
    std::string stream = plain;
    doc.EncryptStream(stream, 6);
    EXPECT_EQ(decrypt(stream), plain);
    // Pieces of 1, 2, 3, ... bytes.
    const auto cipher = security.NewCipher(6, size);
    ASSERT_NE(cipher, nullptr);
    std::string pieces;
    std::string piece;
    for (size_t at = 0, n = 1; at < size; at += n, ++n) {
      cipher->Update(plain.data() + at, std::min(n, size - at), piece);
      pieces += piece;
    }
    cipher->Finish(piece);
    pieces += piece;
    EXPECT_EQ(pieces.size(), security.EncryptedSize(size));
    EXPECT_EQ(decrypt(pieces), plain);
  }
  doc.CancelGeneration();
}

// ---- the document ------------------------------------------------------------------------------

// AES-256 needs PDF 1.7; a version that cannot hold it takes the key length down to the strongest
// it can, as 1.3 always took 128 bits down to 40. A protected generation keeps both.
TEST(AesSecurityProperties, VersionAndKeyLengthStayConsistent) {
  TPDFDocument doc;
  doc.SetProtectionKeyLength(pdf::klAES256);
  EXPECT_EQ(doc.Version(), pdf::v17);
  doc.SetVersion(pdf::v16);
  EXPECT_EQ(doc.ProtectionKeyLength(), pdf::kl128);
  doc.SetProtectionKeyLength(pdf::klAES256);
  doc.SetVersion(pdf::v13);
  EXPECT_EQ(doc.ProtectionKeyLength(), pdf::kl40);
  doc.SetProtectionKeyLength(pdf::kl128);
  EXPECT_EQ(doc.Version(), pdf::v14);
  doc.SetVersion(pdf::v17);
  EXPECT_EQ(doc.ProtectionKeyLength(), pdf::kl128);

  std::ostringstream out;
  doc.SetOutputStream(&out);
  doc.SetProtectionEnabled(true);
  doc.SetProtectionKeyLength(pdf::klAES256);
  doc.StartGeneration();
  ExpectPdfError([&] { doc.SetVersion(pdf::v16); }, pdf::pdfResources::kInProgress);
  ExpectPdfError([&] { doc.SetProtectionKeyLength(pdf::kl128); },
                 pdf::pdfResources::kCannotChangeValue);
  EXPECT_EQ(doc.ProtectionKeyLength(), pdf::klAES256);
  EXPECT_EQ(doc.Version(), pdf::v17);
  doc.FinishGeneration();
  EXPECT_EQ(out.str().substr(0, 10), "%PDF-1.7\r\n");
}

// What a password may hold depends on the handler: RC4 takes the characters of PDFDocEncoding
// (and any bytes that are not UTF-8), AES-256 takes what SASLprep accepts. The setters check
// against the key length in effect, and the generation checks again at its start, so a key
// length changed after the password was set cannot let it through.
TEST(AesSecurityProperties, PasswordRulesFollowTheHandler) {
  using pdf::TPasswordFault;
  using namespace pdf::pdfResources;
  const struct {
    const char* name;
    std::string password;
    std::optional<TPasswordFault> rc4;  // the fault for RC4, none when it is accepted
    std::optional<TPasswordFault> aes;
    std::string character;  // the character named for the fault
    const char* message;    // what the setters throw
  } cases[] = {
      {"Greek", "\xCE\xA9mega", TPasswordFault::kNoPdfDocEncoding, std::nullopt, "\xCE\xA9",
       kPasswordNotEncodable},
      {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC", TPasswordFault::kNoPdfDocEncoding, std::nullopt,
       "\xE6\x97\xA5", kPasswordNotEncodable},
      {"Accented", "\xC3\xA9t\xC3\xA9", std::nullopt, std::nullopt, "", nullptr},
      {"Control", "a\x07", std::nullopt, TPasswordFault::kProhibited, "\x07",
       kPasswordNotEncodable},
      {"PrivateUse", "\xEE\x80\x80", TPasswordFault::kNoPdfDocEncoding, TPasswordFault::kProhibited,
       "\xEE\x80\x80", kPasswordNotEncodable},
      {"Unassigned", "\xC8\xA1", TPasswordFault::kNoPdfDocEncoding, TPasswordFault::kUnassigned,
       "\xC8\xA1", kPasswordNotEncodable},
      {"HebrewAndLatin", "\xD7\xA9x\xD7\x9D", TPasswordFault::kNoPdfDocEncoding,
       TPasswordFault::kMixedDirections, "x", kPasswordMixedDirections},
      {"NotUtf8", "\xE9t\xE9", std::nullopt, TPasswordFault::kNotUtf8, "", kPasswordNotUtf8},
      {"OnlySoftHyphens", "\xC2\xAD\xC2\xAD", TPasswordFault::kNoPdfDocEncoding,
       TPasswordFault::kOnlyIgnoredCharacters, "", kPasswordOnlyIgnoredCharacters},
      {"Empty", "", std::nullopt, std::nullopt, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const pdf::TPDFKeyLength keyLength : {pdf::kl40, pdf::kl128, pdf::klAES256}) {
      const auto& fault = keyLength == pdf::klAES256 ? c.aes : c.rc4;
      const auto problem = pdf::PasswordProblem(c.password, keyLength);
      ASSERT_EQ(problem.has_value(), fault.has_value()) << keyLength;
      TPDFDocument doc;
      doc.SetProtectionKeyLength(keyLength);
      if (!problem) {
        EXPECT_EQ(pdf::UnencodablePasswordCharacter(c.password, keyLength), std::nullopt);
        doc.SetUserPassword(c.password);
        doc.SetOwnerPassword(c.password);
        continue;
      }
      EXPECT_EQ(problem->fault, *fault);
      EXPECT_EQ(pdf::UnencodablePasswordCharacter(c.password, keyLength), problem->character);
      if (keyLength == pdf::klAES256) {
        EXPECT_EQ(problem->character, c.character);
        ExpectPdfError([&] { doc.SetUserPassword(c.password); }, c.message);
        ExpectPdfError([&] { doc.SetOwnerPassword(c.password); }, c.message);
      }
    }
  }
  // The default key length is RC4 40-bit, and the calls that came before stay as they were.
  EXPECT_EQ(pdf::UnencodablePasswordCharacter("\xCE\xA9"), "\xCE\xA9");

  // A password that fitted AES-256, then the key length changed: nothing is created.
  testsupport::TempDir dir;
  TPDFDocument doc;
  doc.SetFileName(dir.File("out.pdf"));
  doc.SetProtectionEnabled(true);
  doc.SetProtectionKeyLength(pdf::klAES256);
  doc.SetUserPassword("\xCE\xA9mega");
  doc.SetProtectionKeyLength(pdf::kl128);
  ExpectPdfError([&] { doc.StartGeneration(); }, kPasswordNotEncodable);
  EXPECT_FALSE(doc.Generating());
  EXPECT_TRUE(testsupport::FolderNames(dir.Path()).empty());
  doc.SetProtectionKeyLength(pdf::klAES256);
  doc.StartGeneration();
  doc.FinishGeneration();
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.pdf")));
}

// The file key and every salt are new for each generation, also for the same passwords and
// file identifier.
TEST(AesSecurityProperties, KeysAndSaltsAreNewEveryTime) {
  std::set<std::string> keys;
  std::set<std::string> values;
  for (int run = 0; run < 4; ++run) {
    TPDFDocument doc;
    doc.SetProtectionEnabled(true);
    doc.SetProtectionKeyLength(pdf::klAES256);
    doc.SetUserPassword("same");
    std::string key;
    const std::string dictionary = ObjectText(Generate(doc, "", &key), kEncryptObject - 1);
    keys.insert(key);
    for (const char* entry : {"/U", "/O", "/UE", "/OE", "/Perms"}) {
      values.insert(HexEntry(dictionary, entry));
    }
  }
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(values.size(), 20u);
}

// ---- protected files read by independent readers -----------------------------------------------

struct FileCase {
  const char* name;
  std::string user;   // as typed
  std::string owner;  // as typed
  pdf::TPDFCtiptoOptions options;
  pdf::TCompressionType compression;
  int32_t permissions;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

const pdf::TPDFCtiptoOptions kAll = {
    pdf::coPrint,   pdf::coModifyStructure, pdf::coCopyInformation, pdf::coModifyAnnotation,
    pdf::coPrintHi, pdf::coFillAnnotation,  pdf::coExtractInfo,     pdf::coAssemble};

const FileCase kFileCases[] = {
    // What the application writes: a user password and every permission.
    {"UserOnly", "secret", "", kAll, pdf::ctFlate, -4},
    {"UserAndOwner", "user", "owner", {pdf::coPrint, pdf::coPrintHi}, pdf::ctNone, -1852},
    {"OwnerOnly", "", "boss", {pdf::coCopyInformation, pdf::coExtractInfo}, pdf::ctFlate, -3376},
    {"NoPasswords", "", "", {}, pdf::ctNone, -3904},
    // Letters of any language, typed as UTF-8.
    {"NonAscii",
     "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",        // été 日本
     "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C",  // Пароль
     {pdf::coPrint},
     pdf::ctFlate,
     -3900},
    {"RightToLeft",
     "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",                   // שלום
     "\xD9\x83\xD9\x84\xD9\x85\xD8\xA9 \xD8\xB3\xD8\xB1",  // كلمة سر
     {pdf::coModifyStructure, pdf::coModifyAnnotation},
     pdf::ctNone,
     -3864},
    // Passwords count up to their 127th byte, also when it falls inside a character.
    {"Exactly127Bytes", Repeat("Zy0-Xw1+", 15) + "Vu2*Ts3", Repeat("o", 125) + "\xC3\xA9", kAll,
     pdf::ctFlate, -4},
    {"LongerCutBetweenCharacters",
     Repeat("\xC3\xA9", 63) + "xyzxyzxyzx",
     "",
     {},
     pdf::ctFlate,
     -3904},
    {"LongerCutInsideACharacter",
     Repeat("\xC3\xA9", 70),
     Repeat("\xC3\xBC", 80),
     {},
     pdf::ctNone,
     -3904},
    // SASLprep changes these: ⅸ, a soft hyphen and ﬁ give "ixfi"; fullwidth Ａ, a no-break
    // space and fullwidth Ｂ give "A B".
    {"PreparedDiffers", "\xE2\x85\xB8\xC2\xAD\xEF\xAC\x81", "\xEF\xBC\xA1\xC2\xA0\xEF\xBC\xA2",
     kAll, pdf::ctFlate, -4},
};

// The information texts of every protected file: an empty text, the characters that need
// escaping, and UTF-8 text outside PDFDocEncoding.
const std::string kAuthor = "Ann (O'Neil) \\ back\\slash\r\nline two\rthree\nfour (";
const std::string kKeywords = "\xC3\x89t\xC3\xA9 \xCE\xA9";  // Été Ω

class AesSecurityFiles : public ::testing::TestWithParam<FileCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testsupport::TempDir>();
    jpegPath_ = dir_->File("quadrants.jpg");
    jpeg_ = WriteQuadrantJpeg(jpegPath_);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static void Configure(TPDFDocument& doc, const FileCase& c, bool protect) {
    doc.SetCompression(c.compression);
    doc.DocumentInfo().SetTitle("Holiday");
    doc.DocumentInfo().SetAuthor(kAuthor);
    doc.DocumentInfo().SetSubject("");
    doc.DocumentInfo().SetKeywords(kKeywords);
    doc.SetProtectionEnabled(protect);
    doc.SetProtectionKeyLength(pdf::klAES256);
    doc.SetUserPassword(c.user);
    doc.SetOwnerPassword(c.owner);
    doc.SetProtectionOptions(c.options);
  }

  static std::unique_ptr<testsupport::TempDir> dir_;
  static std::string jpegPath_;
  static std::string jpeg_;
};

std::unique_ptr<testsupport::TempDir> AesSecurityFiles::dir_;
std::string AesSecurityFiles::jpegPath_;
std::string AesSecurityFiles::jpeg_;

std::string Qpdf(const std::string& password) {
  return "qpdf --password=" + ShellQuote(password) + " ";
}

// What qpdf writes to standard output for `arguments`, its messages kept apart.
std::string QpdfOutput(const std::string& path, const std::string& password,
                       const std::string& arguments, const std::string& scratch) {
  const auto r = testsupport::Run(Qpdf(password) + arguments + " " + ShellQuote(path) + " > " +
                                  ShellQuote(scratch));
  EXPECT_EQ(r.status, 0) << arguments << ": " << r.output;
  return testsupport::ReadFile(scratch);
}

// The information dictionary's text entry `key` as qpdf shows it (a literal or hexadecimal
// string), its escapes undone.
std::string QpdfText(const std::string& dictionary, const std::string& key) {
  const size_t at = dictionary.find(key + " ");
  if (at == std::string::npos) {
    ADD_FAILURE() << key << " not in " << dictionary;
    return "";
  }
  size_t pos = at + key.size() + 1;
  if (dictionary[pos] == '<') return HexEntry(dictionary.substr(at), key);
  std::string out;
  for (++pos; pos < dictionary.size() && dictionary[pos] != ')'; ++pos) {
    char c = dictionary[pos];
    if (c == '\\') {
      c = dictionary[++pos];
      static const std::string kEscapes = "nrtbf";
      static const std::string kMeanings = "\n\r\t\b\f";
      if (kEscapes.find(c) != std::string::npos) c = kMeanings[kEscapes.find(c)];
    }
    out += c;
  }
  return out;
}

// mupdf's view of a file through its scripting interface: whether `password` opens it, then the
// four permissions it reports.
constexpr const char* kMupdfPermissions = R"JS(
var doc = new PDFDocument(scriptArgs[0]);
var opened = !doc.needsPassword() || doc.authenticatePassword(scriptArgs[1]);
print("opened=" + opened + " " + ["print", "copy", "edit", "annotate"].map(function (p) {
  return p + "=" + doc.hasPermission(p);
}).join(" "));
)JS";

TEST_P(AesSecurityFiles, IndependentReadersOpenDecryptAndRenderIt) {
  const FileCase& c = GetParam();
  // None of the readers here prepares a password with SASLprep (qpdf 11.3, poppler 22.12 and
  // mupdf 1.21 all hash the bytes they are given), so a password SASLprep changes opens in them
  // only as SASLprep gives it, uncut; a reader that follows ISO 32000-2 takes it as typed.
  const auto forReaders = [](const std::string& typed) { return pdf::SaslPrep(typed).prepared; };
  const std::string user = forReaders(c.user);
  const std::string owner = forReaders(c.owner);
  const std::string ownerOrUser = owner.empty() ? user : owner;
  // poppler's command-line tools keep only the first 32 bytes of -upw and -opw (the rest of a
  // longer password is dropped before the library sees it), so they cannot be given the longer
  // passwords here.
  const auto popplerCanTake = [](const std::string& p) { return p.size() <= 32; };
  const std::string stem = c.name;

  TPDFDocument doc;
  Configure(doc, c, true);
  std::string key;
  const std::string pdf = Generate(doc, jpegPath_, &key);
  TPDFDocument plainDoc;
  Configure(plainDoc, c, false);
  const std::string plain = Generate(plainDoc, jpegPath_);

  const std::string path = dir_->File(stem + ".pdf");
  testsupport::WriteFile(path, pdf);
  const std::string scratch = dir_->File(stem + ".out");

  // Our own layout: version 1.7 with extension level 8, the dictionary of revision 6, nothing
  // readable left in clear, streams as long as their encrypted data.
  const testsupport::PdfLayout layout = testsupport::ParseLayout(pdf);
  EXPECT_NE(layout.trailer.find("/Encrypt 8 0 R\r\n"), std::string::npos) << layout.trailer;
  EXPECT_EQ(pdf.substr(0, 10), "%PDF-1.7\r\n");
  EXPECT_NE(ObjectText(pdf, kCatalogObject)
                .find("\r\n/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>\r\n"),
            std::string::npos);
  const std::string dictionary = ObjectText(pdf, kEncryptObject);
  EXPECT_NE(dictionary.find("<</Filter /Standard\r\n/V 5\r\n/R 6\r\n/Length 256\r\n"
                            "/CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >>\r\n"
                            "/StmF /StdCF\r\n/StrF /StdCF\r\n/P " +
                            std::to_string(c.permissions) + "\r\n"),
            std::string::npos)
      << dictionary;
  EXPECT_EQ(HexEntry(dictionary, "/U").size(), 48u);
  EXPECT_EQ(HexEntry(dictionary, "/O").size(), 48u);
  EXPECT_EQ(HexEntry(dictionary, "/UE").size(), 32u);
  EXPECT_EQ(HexEntry(dictionary, "/OE").size(), 32u);
  EXPECT_EQ(HexEntry(dictionary, "/Perms").size(), 16u);
  for (const std::string& clear :
       {std::string("Ardenvox"), std::string("O'Neil"), std::string("Holiday"),
        std::string("Im0 Do"), jpeg_.substr(0, 11)}) {
    EXPECT_EQ(pdf.find(clear), std::string::npos) << "in clear: " << clear;
  }
  ExpectLengthIsStored(pdf, kPictureObject);
  ExpectLengthIsStored(pdf, kContentObject);
  EXPECT_EQ(testsupport::StreamData(pdf, kPictureObject).size(), 16 + (jpeg_.size() / 16 + 1) * 16);

  // qpdf: revision, method, permissions and key; which password is which. It also checks /Perms
  // against /P and warns when they differ.
  const std::string encryption =
      testsupport::Run(Qpdf(user) + "--json --json-key=encrypt --show-encryption-key " +
                       ShellQuote(path))
          .output;
  for (const std::string& expected :
       {std::string("\"userpasswordmatched\": true"),
        "\"P\": " + std::to_string(c.permissions) + ",", std::string("\"R\": 6,"),
        std::string("\"V\": 5,"), std::string("\"bits\": 256,"),
        std::string("\"method\": \"AESv3\""), "\"key\": \"" + ToHex(key) + "\"",
        std::string("\"ownerpasswordmatched\": ") +
            (owner.empty() || owner == user ? "true" : "false"),
        std::string("\"printlow\": ") + (c.options.Contains(pdf::coPrint) ? "true" : "false"),
        std::string("\"extract\": ") +
            (c.options.Contains(pdf::coCopyInformation) ? "true" : "false"),
        std::string("\"modifyother\": ") +
            (c.options.Contains(pdf::coModifyStructure) ? "true" : "false")}) {
    EXPECT_NE(encryption.find(expected), std::string::npos) << expected << " in " << encryption;
  }
  EXPECT_NE(testsupport::Run(Qpdf(ownerOrUser) + "--json --json-key=encrypt " + ShellQuote(path))
                .output.find("\"ownerpasswordmatched\": true"),
            std::string::npos);
  if (!user.empty() || !owner.empty()) {
    // The empty string is the owner password only when both passwords are empty.
    EXPECT_EQ(testsupport::Run(Qpdf("") + "--json --json-key=encrypt " + ShellQuote(path))
                  .output.find("\"ownerpasswordmatched\": true"),
              std::string::npos);
  }
  for (const std::string& password : {user, ownerOrUser}) {
    const auto check = testsupport::Run(Qpdf(password) + "--check " + ShellQuote(path));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("PDF Version: 1.7 extension level 8"), std::string::npos);
  }

  // qpdf decrypts the information texts, the picture and the content to what went in, and so
  // does --decrypt, which writes the objects in an order of its own.
  const std::string decrypted = dir_->File(stem + "-decrypted.pdf");
  const auto decrypt =
      testsupport::Run(Qpdf(user) + "--decrypt " + ShellQuote(path) + " " + ShellQuote(decrypted));
  ASSERT_EQ(decrypt.status, 0) << decrypt.output;
  const std::string decryptedBytes = testsupport::ReadFile(decrypted);
  EXPECT_EQ(decryptedBytes.find("/Encrypt"), std::string::npos);
  EXPECT_NE(decryptedBytes.find(jpeg_), std::string::npos) << "the picture is not in the file";
  std::smatch infoNumber;
  const std::string trailer = QpdfOutput(decrypted, "", "--show-object=trailer", scratch);
  ASSERT_TRUE(std::regex_search(trailer, infoNumber, std::regex("/Info ([0-9]+) 0 R")));
  EXPECT_EQ(QpdfOutput(decrypted, "", "--show-object=" + infoNumber[1].str(), scratch),
            QpdfOutput(path, user, "--show-object=3", scratch));
  const std::string info = QpdfOutput(path, user, "--show-object=3", scratch);
  EXPECT_EQ(QpdfText(info, "/Title"), "Holiday");
  EXPECT_EQ(QpdfText(info, "/Author"), kAuthor);
  EXPECT_EQ(QpdfText(info, "/Subject"), "");
  EXPECT_EQ(QpdfText(info, "/Keywords"), pdf::EncodeTextString(kKeywords));
  EXPECT_EQ(QpdfText(info, "/Producer"), "Ardenvox 3.x");
  EXPECT_TRUE(QpdfOutput(path, user, "--show-object=4 --raw-stream-data", scratch) == jpeg_)
      << "the picture's bytes differ from the JPEG file";
  std::string content = testsupport::StreamData(plain, kContentObject);
  if (c.compression == pdf::ctFlate) content = testsupport::Inflate(content);
  EXPECT_NE(content.find("/Im0 Do"), std::string::npos);
  EXPECT_EQ(QpdfOutput(path, user, "--show-object=6 --filtered-stream-data", scratch), content);

  // poppler renders it with the user password, opens it with the owner password and shows the
  // permissions.
  if (popplerCanTake(user)) {
    const std::string popplerDir = dir_->File(stem + "-poppler");
    std::filesystem::create_directory(popplerDir);
    const auto pages = testsupport::RenderWithPoppler(path, popplerDir, 72, user);
    ASSERT_EQ(pages.size(), 1u);
    ExpectQuadrants(pages[0], "pdftoppm");
  }
  if (popplerCanTake(ownerOrUser)) {
    const auto popplerInfo =
        testsupport::Run("pdfinfo -opw " + ShellQuote(ownerOrUser) + " " + ShellQuote(path));
    EXPECT_EQ(popplerInfo.status, 0) << popplerInfo.output;
    const auto yesNo = [&](pdf::TPDFCriptoOption o) {
      return c.options.Contains(o) ? "yes" : "no";
    };
    const std::string encrypted =
        std::string("\nEncrypted:       yes (print:") + yesNo(pdf::coPrint) +
        " copy:" + yesNo(pdf::coCopyInformation) + " change:" + yesNo(pdf::coModifyStructure) +
        " addNotes:" + yesNo(pdf::coModifyAnnotation) + " algorithm:AES-256)\n";
    EXPECT_NE(popplerInfo.output.find(encrypted), std::string::npos) << popplerInfo.output;
    EXPECT_NE(popplerInfo.output.find("\nKeywords:        " + kKeywords + "\n"), std::string::npos)
        << popplerInfo.output;
    EXPECT_NE(popplerInfo.output.find("\nPDF version:     1.7\n"), std::string::npos);
  }

  // mupdf renders it with the user password, opens it with the owner password and shows the
  // permissions.
  const std::string ppm = dir_->File(stem + "-mupdf.ppm");
  const auto draw = testsupport::Run("mutool draw -q -r 72 -p " + ShellQuote(user) + " -o " +
                                     ShellQuote(ppm) + " " + ShellQuote(path));
  EXPECT_EQ(draw.status, 0) << draw.output;
  ExpectQuadrants(ppm, "mutool draw");
  const std::string script = dir_->File("permissions.js");
  testsupport::WriteFile(script, kMupdfPermissions);
  const auto mupdf = [&](const std::string& password) {
    return testsupport::Run("mutool run " + ShellQuote(script) + " " + ShellQuote(path) + " " +
                            ShellQuote(password))
        .output;
  };
  const auto trueFalse = [&](pdf::TPDFCriptoOption o) {
    return c.options.Contains(o) ? "true" : "false";
  };
  const std::string permissions = std::string(" print=") + trueFalse(pdf::coPrint) +
                                  " copy=" + trueFalse(pdf::coCopyInformation) +
                                  " edit=" + trueFalse(pdf::coModifyStructure) +
                                  " annotate=" + trueFalse(pdf::coModifyAnnotation) + "\n";
  EXPECT_EQ(mupdf(ownerOrUser), "opened=true" + permissions);
  EXPECT_EQ(
      testsupport::Run("mutool info -p " + ShellQuote(ownerOrUser) + " " + ShellQuote(path)).status,
      0);

  // Without the user password every reader refuses the file; with an empty one none is needed.
  for (const std::string& wrong : {std::string(""), std::string("wrong"), "x" + c.user}) {
    if (user.empty()) break;
    SCOPED_TRACE("password \"" + wrong + "\"");
    EXPECT_EQ(testsupport::Run(Qpdf(wrong) + "--check " + ShellQuote(path)).status, 2);
    EXPECT_NE(testsupport::Run("pdfinfo -upw " + ShellQuote(wrong) + " " + ShellQuote(path)).status,
              0);
    EXPECT_EQ(mupdf(wrong), "opened=false" + permissions);
  }
  if (user.empty()) {
    EXPECT_EQ(testsupport::QpdfCheck(path).status, 0);
    EXPECT_EQ(testsupport::PdfInfo(path)["Keywords"], kKeywords);
    EXPECT_EQ(mupdf(""), "opened=true" + permissions);
  }

  // What the readers are given. A password cut after 127 bytes also opens whole, as typed.
  if (user.size() > 127) {
    EXPECT_EQ(pdf::PreparePasswordR6(c.user).size(), 127u);
    EXPECT_EQ(testsupport::Run(Qpdf(user.substr(0, 127)) + "--check " + ShellQuote(path)).status,
              0);
    EXPECT_EQ(mupdf(user.substr(0, 127)), "opened=true" + permissions);
    EXPECT_EQ(mupdf(user.substr(0, 126)), "opened=false" + permissions);
  }
  // A password SASLprep changes: these readers, not preparing it, refuse it as typed.
  if (user != c.user) {
    EXPECT_EQ(testsupport::Run(Qpdf(c.user) + "--check " + ShellQuote(path)).status, 2);
    EXPECT_NE(
        testsupport::Run("pdfinfo -upw " + ShellQuote(c.user) + " " + ShellQuote(path)).status, 0);
    EXPECT_EQ(mupdf(c.user), "opened=false" + permissions);
  }
}

INSTANTIATE_TEST_SUITE_P(AesSecurity, AesSecurityFiles, ::testing::ValuesIn(kFileCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A picture larger than one read buffer, left in its file and encrypted piece by piece, decrypts
// to the file's exact bytes.
TEST(AesSecurityLargePicture, EncryptedPieceByPieceDecryptsToTheFile) {
  testsupport::TempDir dir;
  platform::Bitmap noise(700, 700, platform::PixelFormat::k24Bit);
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
  ASSERT_GT(jpeg.size(), 3u << 18);  // three pieces and more

  TPDFDocument doc;
  doc.SetProtectionEnabled(true);
  doc.SetProtectionKeyLength(pdf::klAES256);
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
