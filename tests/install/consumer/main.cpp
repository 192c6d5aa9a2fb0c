// A program of someone else's, built against the installed writer: it may include only the public
// headers. Writes a one-page PDF with a small picture stored as JPEG, framed by a drawn outline
// and carrying a link, to the file named on the command line; measures a line of text with the
// installed fonts on the way, so the font libraries are linked too.
#include <exception>
#include <iostream>

#include "photoleaf/pdf/Document.h"
#include "photoleaf/pdf/Exception.h"
#include "photoleaf/pdf/Page.h"
#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Fonts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: consumer OUT.pdf\n";
    return 2;
  }
  try {
    platform::FontRequest request;
    request.family = "Arial";
    request.height = -1000;
    const platform::ScaledFont font = platform::SystemFontServices()->Open(request);
    if (font.TextExtent(std::u16string(u"Installed writer")).width <= 0) {
      std::cerr << "consumer: the text measured nothing in " << font.Face().family << "\n";
      return 1;
    }
    platform::Bitmap picture(32, 24, platform::PixelFormat::k24Bit);
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        picture.SetPixel(x, y, {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 10), 128});
      }
    }
    pdf::TPDFDocument document;
    document.SetCompression(pdf::ctFlate);
    document.SetFileName(argv[1]);
    document.DocumentInfo().SetTitle("Installed writer");
    document.StartGeneration();
    const int image = document.AddImageFromBitmap(std::move(picture), pdf::icJPEG);
    pdf::TPDFPage& page = *document.CurrentPage();
    page.SetWidth(310);
    page.SetHeight(310);
    page.DrawImage(image, 5, 5, 300, 300, 0);
    page.SetRGBStrokeColor(0, 0, 0.5);
    page.SetLineWidth(2);
    page.RoundRect(4, 4, 306, 306, 12, 12);
    page.Stroke();
    page.AddUrlLink({5, 5, 305, 305}, "https://example.com/");
    document.FinishGeneration();
  } catch (const std::exception& error) {
    std::cerr << "consumer: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
