// The font entries: metrics read when an entry is made, used characters recorded while pages are
// written, and the font's objects written at the end of generation.
#include <algorithm>
#include <optional>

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
    std::shared_ptr<platform::ScaledFont> face = face_;
    ttfData_ = std::make_unique<TTTFData>(
        [face](std::string_view tag) { return face->Table(TagNumber(tag)); });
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

// The font program is not embedded yet; `fontProgram` is the number of its object once it is
// (0: none), and the descriptor then points at it.
int TPDFFont::WriteDescriptor(TPDFDocument& document, int fontProgram) {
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
  document.WriteLine("/FontName /" + PdfFontName());
  document.WriteLine("/ItalicAngle " + std::to_string(static_cast<int>(outline_.italicAngle)));
  document.WriteLine("/StemV 87");
  if (fontProgram > 0) document.WriteLine("/FontFile2 " + std::to_string(fontProgram) + " 0 R");
  document.EndDictionary();
  document.EndObject();
  return number;
}

void TPDFFont::WriteSingleByte(TPDFDocument& document) {
  const int descriptor = WriteDescriptor(document, 0);
  document.StartObject(objectNumber_);
  document.WriteLine("/Type /Font");
  document.WriteLine("/Subtype /TrueType");
  document.WriteLine("/BaseFont /" + PdfFontName());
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
  const int descriptor = WriteDescriptor(document, 0);

  int descendant = 0;
  document.StartObject(descendant);
  document.WriteLine("/Type /Font");
  document.WriteLine("/BaseFont /" + PdfFontName());
  document.WriteLine("/Subtype /CIDFontType2");
  document.WriteLine("/CIDSystemInfo <</Ordering(Identity)/Registry(Adobe)/Supplement 0>>");
  document.WriteLine("/DW 1000");
  document.WriteLine("/W" + ttfData_->WidthsArray());
  document.WriteLine("/FontDescriptor " + std::to_string(descriptor) + " 0 R");
  document.EndDictionary();
  document.EndObject();

  int toUnicode = 0;
  std::string cmap;
  ttfData_->WriteToUnicode(resourceName_, cmap);
  // The number is taken before encrypting: the key depends on it.
  toUnicode = document.NewObjectNumber();
  std::string data = FlateCompress(cmap);
  document.EncryptStream(data, toUnicode);
  document.StartObject(toUnicode);
  document.WriteLine("/Filter /FlateDecode /Length " + std::to_string(data.size()));
  document.EndDictionary();
  document.StartStream();
  document.WriteString(data, false);
  document.WriteLine("");
  document.EndStream();
  document.EndObject();

  document.StartObject(objectNumber_);
  document.WriteLine("/Type /Font");
  document.WriteLine("/Subtype /Type0");
  document.WriteLine("/BaseFont /" + PdfFontName());
  document.WriteLine("/Encoding /Identity-H");
  document.WriteLine("/DescendantFonts [" + std::to_string(descendant) + " 0 R]");
  document.WriteLine("/ToUnicode " + std::to_string(toUnicode) + " 0 R");
  document.EndDictionary();
  document.EndObject();
}

}  // namespace pdf
