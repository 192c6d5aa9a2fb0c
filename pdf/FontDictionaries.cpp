// The font entries: metrics read when an entry is made, used characters recorded while pages are
// written, and the font's objects written at the end of generation.
#include <algorithm>
#include <optional>

#include "AnsiFontSubset.h"
#include "Flate.h"
#include "Format.h"
#include "StandardFontWidths.h"
#include "TrueType.h"
#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Fonts.h"

namespace pdf {

namespace {

uint32_t TagNumber(std::string_view tag) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value = value << 8 | (i < tag.size() ? static_cast<unsigned char>(tag[i]) : 0x20u);
  }
  return value;
}

// The tables of an open face, for the TrueType readers and subset builders.
TFontTableFetch FaceTables(std::shared_ptr<platform::ScaledFont> face) {
  return [face = std::move(face)](std::string_view tag) { return face->Table(TagNumber(tag)); };
}

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// The six capital letters and "+" that mark an embedded subset in a font name (ISO 32000-1,
// 9.6.4), derived from the program and the name so that the same text and face give the same
// file and different subsets of a face get different tags (FNV-1a, 64 bits).
std::string SubsetTag(std::string_view program, std::string_view fontName) {
  uint64_t hash = 0xCBF29CE484222325u;
  const auto mix = [&hash](std::string_view bytes) {
    for (char c : bytes) {
      hash ^= static_cast<uint8_t>(c);
      hash *= 0x100000001B3u;
    }
  };
  mix(fontName);
  mix(program);
  std::string tag;
  for (int n = 0; n < 6; ++n) {
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag + "+";
}

// A stream object of Flate-compressed data: the number is taken first, as the encryption key
// depends on it. `keys` follow the /Length key on the same line.
int WriteFlateStream(TPDFDocument& document, std::string_view data, int level,
                     const std::string& keys) {
  const int number = document.NewObjectNumber();
  std::string compressed = FlateCompress(data, level);
  document.EncryptStream(compressed, number);
  int started = number;
  document.StartObject(started);
  document.WriteLine("/Filter /FlateDecode /Length " + std::to_string(compressed.size()) + keys);
  document.EndDictionary();
  document.StartStream();
  document.WriteString(compressed, false);
  document.WriteLine("");
  document.EndStream();
  document.EndObject();
  return number;
}

// A font program object: /Length1 gives the program's own size, as a reader of an embedded
// TrueType font needs it.
int WriteFontProgram(TPDFDocument& document, std::string_view program) {
  return WriteFlateStream(document, program, kFlateMaxLevel,
                          " /Length1 " + std::to_string(program.size()));
}

}  // namespace

TPDFFont::TPDFFont() = default;
TPDFFont::~TPDFFont() = default;

void TPDFFont::LoadMetrics(const platform::FontServices& services) {
  platform::FontRequest request;
  request.family = name_;
  request.height = -1000;
  request.weight = (style_ & fsBold) != 0 ? 700 : 400;
  request.italic = (style_ & fsItalic) != 0;
  request.charset = platform::kAnsiCharset;
  face_ = std::make_shared<platform::ScaledFont>(services.Open(request));
  const platform::TextMetrics text = face_->GetTextMetrics();
  ascent_ = text.ascent;
  fixedPitch_ = text.FixedPitch();
  outline_ = face_->GetOutlineMetrics();
  if (unicode_) {
    ttfData_ = std::make_unique<TTTFData>(FaceTables(face_));
    return;
  }
  const std::array<platform::AbcWidth, 256> abc = face_->CodeAbcWidths();
  for (size_t c = 0; c < 256; ++c) {
    widths_[c] = static_cast<uint32_t>(std::max(0, (fixedPitch_ ? abc[0] : abc[c]).Advance()));
  }
}

int TPDFFont::GetAscent() const {
  return standard_ ? StandardFontAscents[static_cast<size_t>(standardIndex_)] : ascent_;
}

uint32_t TPDFFont::CodeWidth(uint8_t code) const {
  if (standard_) return StandardFontWidths[static_cast<size_t>(standardIndex_)][code];
  if (ttfData_) return ttfData_->WidthForChar(WinAnsiToUnicode(code));
  return widths_[code];
}

void TPDFFont::MarkUsed(std::string_view text) {
  for (char c : text) MarkUsedChar(static_cast<uint8_t>(c));
}

void TPDFFont::MarkUsedChar(uint8_t code) {
  if (standard_ || unicode_) return;
  usedChars_[code] = true;
  lastUsed_ = std::max<int>(lastUsed_, code);
  firstUsed_ = std::min<int>(firstUsed_, code);
}

std::string TPDFFont::PdfFontName() const {
  std::string result;
  for (char c : name_) result += c == ' ' ? std::string("#20") : std::string(1, c);
  if ((style_ & fsBold) != 0) result += "#20Bold";
  if ((style_ & fsItalic) != 0) result += "#20Italic";
  return result;
}

void TPDFFont::Write(TPDFDocument& document) {
  if (!selected_) return;
  if (standard_) {
    WriteStandard(document);
  } else if (unicode_) {
    WriteComposite(document);
  } else {
    WriteSingleByte(document);
  }
}

void TPDFFont::WriteStandard(TPDFDocument& document) {
  document.StartObject(objectNumber_);
  document.WriteLine("/Type /Font");
  document.WriteLine("/Subtype /Type1");
  document.WriteLine(std::string("/BaseFont /") +
                     StandardFontNames[static_cast<size_t>(standardIndex_)]);
  if (standardIndex_ < 12) document.WriteLine("/Encoding /WinAnsiEncoding");
  document.WriteLine("/FirstChar 32");
  document.WriteLine("/LastChar 255");
  document.EndDictionary();
  document.EndObject();
}

// `fontProgram` is the number of the embedded program's object (0: none); `fontName` the name of
// the font dictionary, with its subset tag.
int TPDFFont::WriteDescriptor(TPDFDocument& document, int fontProgram,
                              const std::string& fontName) {
  int number = 0;
  document.StartObject(number);
  document.WriteLine("/Type /FontDescriptor");
  document.WriteLine("/Ascent " + std::to_string(outline_.ascent));
  document.WriteLine("/CapHeight 666");
  document.WriteLine("/Descent " + std::to_string(outline_.descent));
  document.WriteLine("/Flags 32");
  document.WriteLine("/FontBBox [" + std::to_string(outline_.fontBox.left) + " " +
                     std::to_string(outline_.fontBox.bottom) + " " +
                     std::to_string(outline_.fontBox.right) + " " +
                     std::to_string(outline_.fontBox.top) + "]");
  document.WriteLine("/FontName /" + fontName);
  document.WriteLine("/ItalicAngle " + std::to_string(static_cast<int>(outline_.italicAngle)));
  document.WriteLine("/StemV 87");
  if (fontProgram > 0) document.WriteLine("/FontFile2 " + std::to_string(fontProgram) + " 0 R");
  document.EndDictionary();
  document.EndObject();
  return number;
}

void TPDFFont::WriteSingleByte(TPDFDocument& document) {
  // The program holds the glyphs of the codes used, found through their Unicode values.
  std::string fontName = PdfFontName();
  int program = 0;
  if (embed_ && firstUsed_ <= lastUsed_) {
    std::vector<char16_t> codes;
    for (int c = firstUsed_; c <= lastUsed_; ++c) {
      if (usedChars_[static_cast<size_t>(c)]) {
        codes.push_back(WinAnsiToUnicode(static_cast<uint8_t>(c)));
      }
    }
    std::sort(codes.begin(), codes.end());
    const std::shared_ptr<platform::ScaledFont> face = face_;
    const TAnsiFontSubset subset(name_, FaceTables(face), [face] { return face->FontFile(); });
    std::string data;
    subset.BuildSubset(codes, data);
    if (!data.empty()) {
      if (!subset.EmbedsWholeFile()) fontName = SubsetTag(data, fontName) + fontName;
      program = WriteFontProgram(document, data);
    }
  }
  const int descriptor = WriteDescriptor(document, program, fontName);
  document.StartObject(objectNumber_);
  document.WriteLine("/Type /Font");
  document.WriteLine("/Subtype /TrueType");
  document.WriteLine("/BaseFont /" + fontName);
  // A font selected but given no text still needs a consistent code range: FirstChar after
  // LastChar would give /Widths a negative length, which readers refuse.
  const bool anyUsed = firstUsed_ <= lastUsed_;
  document.WriteLine("/FirstChar " + std::to_string(anyUsed ? firstUsed_ : 32));
  document.WriteLine("/LastChar " + std::to_string(anyUsed ? lastUsed_ : 32));
  document.WriteLine(symbolic_ ? "/Encoding /MacRomanEncoding" : "/Encoding /WinAnsiEncoding");
  document.WriteLine("/FontDescriptor " + std::to_string(descriptor) + " 0 R");
  std::string widths = anyUsed ? "/Widths [" : "/Widths [0 ";
  for (int c = firstUsed_; c <= lastUsed_; ++c) {
    widths += usedChars_[static_cast<size_t>(c)]
                  ? std::to_string(widths_[static_cast<size_t>(c)]) + " "
                  : std::string("0 ");
    if (c % 16 == 0) widths += "\r\n";
  }
  document.WriteLine(widths + "]");
  document.EndDictionary();
  document.EndObject();
}

void TPDFFont::WriteComposite(TPDFDocument& document) {
  // A face from a temporary file is embedded whole; any other keeps the outlines of the glyphs
  // shown. The subset is made first: it may mark further characters used, which the /W array and
  // the ToUnicode CMap then include.
  std::string fontName = PdfFontName();
  int program = 0;
  if (embed_) {
    std::string data;
    if (Upper(name_).find(".TMP") != std::string::npos) {
      data = face_->FontFile();
    } else {
      ttfData_->WriteSubset(data);
      fontName = SubsetTag(data, fontName) + fontName;
    }
    program = WriteFontProgram(document, data);
  }
  const int descriptor = WriteDescriptor(document, program, fontName);

  int descendant = 0;
  document.StartObject(descendant);
  document.WriteLine("/Type /Font");
  document.WriteLine("/BaseFont /" + fontName);
  document.WriteLine("/Subtype /CIDFontType2");
  document.WriteLine("/CIDSystemInfo <</Ordering(Identity)/Registry(Adobe)/Supplement 0>>");
  document.WriteLine("/DW 1000");
  document.WriteLine("/W" + ttfData_->WidthsArray());
  document.WriteLine("/FontDescriptor " + std::to_string(descriptor) + " 0 R");
  document.EndDictionary();
  document.EndObject();

  std::string cmap;
  ttfData_->WriteToUnicode(resourceName_, cmap);
  const int toUnicode = WriteFlateStream(document, cmap, kFlateDefaultLevel, "");

  document.StartObject(objectNumber_);
  document.WriteLine("/Type /Font");
  document.WriteLine("/Subtype /Type0");
  document.WriteLine("/BaseFont /" + fontName);
  document.WriteLine("/Encoding /Identity-H");
  document.WriteLine("/DescendantFonts [" + std::to_string(descendant) + " 0 R]");
  document.WriteLine("/ToUnicode " + std::to_string(toUnicode) + " 0 R");
  document.EndDictionary();
  document.EndObject();
}

}  // namespace pdf
