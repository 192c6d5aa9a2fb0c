// Character sets: the default one a locale gives, code pages, and code-page text in UTF-16.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "photoleaf/platform/CharacterSets.h"

namespace platform {
namespace {

TEST(CharsetForLocale, GivesTheAnsiCodePageWindowsUsesForTheLocale) {
  // The locale's language (and, for Chinese, territory) against the ANSI code page Windows's
  // national language tables give it.
  const std::pair<const char*, int> cases[] = {
      {"C", 1252},           {"POSIX", 1252},       {"", 1252},           {"C.UTF-8", 1252},
      {"en_US.UTF-8", 1252}, {"de_DE.utf8", 1252},  {"ja_JP.UTF-8", 932}, {"ko_KR.EUC-KR", 949},
      {"zh_CN.UTF-8", 936},  {"zh_SG", 936},        {"zh_TW.UTF-8", 950}, {"zh_HK.Big5-HKSCS", 950},
      {"el_GR.UTF-8", 1253}, {"tr_TR", 1254},       {"vi_VN", 1258},      {"he_IL.UTF-8", 1255},
      {"ar_EG.UTF-8", 1256}, {"fa_IR", 1256},       {"lt_LT", 1257},      {"lv_LV", 1257},
      {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},       {"sr_RS", 1251},      {"sr_RS@latin", 1250},
      {"th_TH.UTF-8", 874},  {"pl_PL.UTF-8", 1250}, {"cs_CZ", 1250},      {"hu_HU", 1250},
      {"RU_ru", 1251},
  };
  for (const auto& [locale, codePage] : cases) {
    EXPECT_EQ(CodePageForCharset(CharsetForLocale(locale)), codePage) << locale;
  }
}

// Sets (or, with nothing, removes) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SystemDefaultCharset, ComesFromTheLocaleVariablesInTheirOrder) {
  struct Case {
    std::optional<std::string> all, ctype, lang;
    Charset expected;
  };
  const Case cases[] = {
      {"ja_JP.UTF-8", "ru_RU.UTF-8", "el_GR.UTF-8", kShiftJisCharset},
      {std::nullopt, "ru_RU.UTF-8", "el_GR.UTF-8", kCyrillicCharset},
      {"", "", "el_GR.UTF-8", kGreekCharset},  // empty values do not count
      {std::nullopt, std::nullopt, "zh_TW.UTF-8", kBig5Charset},
      {std::nullopt, std::nullopt, std::nullopt, kAnsiCharset},
  };
  for (const Case& c : cases) {
    const ScopedEnv all("LC_ALL", c.all);
    const ScopedEnv ctype("LC_CTYPE", c.ctype);
    const ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(SystemDefaultCharset(), c.expected) << c.lang.value_or("-");
    EXPECT_EQ(ResolveCharset(kDefaultCharset), c.expected);
    EXPECT_EQ(ResolveCharset(kHebrewCharset), kHebrewCharset);
  }
}

TEST(DecodeCodePage, ConvertsWithTheWindowsCodePages) {
  struct Case {
    int codePage;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {1252, "caf\xe9 \x80 \x99", u"café € ™"},
      {1252, "\x81\x8d", u"\u0081\u008d"},  // undefined: the C1 control of the same number
      {1251, "\xcf\xf0\xe8\xe2\xe5\xf2", u"Привет"},
      {1253, "\xc1\xe8\xde\xed\xe1", u"Αθήνα"},
      {1250, "\xa3\xf3\x9f", u"Łóź"},
      {932, "\x93\xfa\x96\x7b\xb1", u"日本ｱ"},  // two double-byte characters, half-width katakana
      {936, "\xd6\xd0\xce\xc4", u"中文"},
      {949, "\xc7\xd1\xb1\xdb", u"한글"},
      {950, "\xa4\xa4\xa4\xe5", u"中文"},
      {1254, "\xd0\xfd\xfe", u"Ğış"},
      {1255, "\xf9\xec\xe5\xed", u"שלום"},  // the last letter, held back for a mark, too
      {1256, "\xd3\xe1\xc7\xe3", u"سلام"},
      {1257, "\xe0\xd0\xeb", u"ąŠė"},
      // A letter and a following tone mark come out composed where Unicode has the letter.
      {1258,
       "\xc3\xd0\xf5"
       "a\xec",
       u"ĂĐơá"},
      {1258, "Q\xec", u"Q\u0301"},  // none for this one: the mark stays apart
      {874, "\xa1\xb9", u"กน"},
      {932, "A\x93", u"A\uFFFD"},  // a double-byte character cut short
      {4242, "abc", u"abc"},       // unknown code pages read as 1252
      {1252, "", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeCodePage(c.codePage, c.bytes), c.text) << c.codePage << " " << c.bytes;
  }
}

TEST(CodePageForCharset, DoubleByteSetsAreTold) {
  for (const Charset c :
       {kShiftJisCharset, kHangulCharset, kJohabCharset, kGb2312Charset, kBig5Charset}) {
    EXPECT_TRUE(IsDoubleByteCharset(c)) << int{c};
  }
  for (const Charset c : {kAnsiCharset, kSymbolCharset, kGreekCharset, kThaiCharset}) {
    EXPECT_FALSE(IsDoubleByteCharset(c)) << int{c};
  }
}

}  // namespace
}  // namespace platform
