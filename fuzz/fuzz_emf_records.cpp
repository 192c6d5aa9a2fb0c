// Fuzz target: enhanced metafiles. The reader must refuse a broken file with PlatformError or
// give records whose typed views either fit or raise EmfRecordError; the bitmaps of picture
// records must decode or raise PlatformError. Nothing may crash or read outside the input.
#include <cstddef>
#include <cstdint>

#include "photoleaf/platform/Dib.h"
#include "photoleaf/platform/EmfReader.h"
#include "photoleaf/platform/PlatformError.h"

namespace {

using platform::EmfRecordType;

void Decode(const platform::EmfDib& dib) {
  if (!dib.Present()) return;
  try {
    const platform::Bitmap bitmap = platform::DecodeDib(dib.info, dib.bits);
    const platform::BmpInfo info = platform::ReadDibHeader(dib.info, dib.bits);
    if (bitmap.Width() != info.width || bitmap.Height() != info.height) __builtin_trap();
  } catch (const platform::PlatformError&) {
  }
}

void Walk(const platform::EmfRecord& record) {
  switch (static_cast<EmfRecordType>(record.Type())) {
    case EmfRecordType::kPolyBezier:
    case EmfRecordType::kPolygon:
    case EmfRecordType::kPolyline:
    case EmfRecordType::kPolyBezierTo:
    case EmfRecordType::kPolylineTo:
    case EmfRecordType::kPolyBezier16:
    case EmfRecordType::kPolygon16:
    case EmfRecordType::kPolyline16:
    case EmfRecordType::kPolyBezierTo16:
    case EmfRecordType::kPolylineTo16:
      platform::ReadPoly(record);
      break;
    case EmfRecordType::kPolyPolyline:
    case EmfRecordType::kPolyPolygon:
    case EmfRecordType::kPolyPolyline16:
    case EmfRecordType::kPolyPolygon16:
      platform::ReadPolyPoly(record);
      break;
    case EmfRecordType::kPolyDraw:
    case EmfRecordType::kPolyDraw16:
      platform::ReadPolyDraw(record);
      break;
    case EmfRecordType::kFillRgn:
    case EmfRecordType::kFrameRgn:
    case EmfRecordType::kInvertRgn:
    case EmfRecordType::kPaintRgn:
    case EmfRecordType::kExtSelectClipRgn:
      platform::ReadRegionRecord(record);
      break;
    case EmfRecordType::kCreatePen:
    case EmfRecordType::kExtCreatePen:
      platform::ReadPen(record);
      break;
    case EmfRecordType::kCreateBrushIndirect:
      platform::ReadBrush(record);
      break;
    case EmfRecordType::kExtCreateFontIndirectW:
      platform::ReadFont(record);
      break;
    case EmfRecordType::kExtTextOutA:
    case EmfRecordType::kExtTextOutW:
    case EmfRecordType::kSmallTextOut:
      platform::ReadText(record);
      break;
    case EmfRecordType::kBitBlt:
    case EmfRecordType::kStretchBlt:
    case EmfRecordType::kMaskBlt:
    case EmfRecordType::kTransparentBlt:
    case EmfRecordType::kAlphaBlend:
    case EmfRecordType::kStretchDIBits:
    case EmfRecordType::kSetDIBitsToDevice: {
      const platform::EmfBlt blt = platform::ReadBlt(record);
      Decode(blt.source);
      Decode(blt.mask);
      break;
    }
    case EmfRecordType::kSetWorldTransform:
    case EmfRecordType::kModifyWorldTransform:
      record.Transform(8);
      break;
    case EmfRecordType::kRectangle:
    case EmfRecordType::kEllipse:
    case EmfRecordType::kIntersectClipRect:
    case EmfRecordType::kExcludeClipRect:
      record.Rect(8);
      break;
    default:
      if (record.Size() >= 12) record.U32(8);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const platform::EmfReader reader(data, size);
    for (const platform::EmfRecord& record : reader.Records()) {
      if (record.Offset() + record.Size() > size) __builtin_trap();
      try {
        Walk(record);
      } catch (const platform::EmfRecordError&) {
      }
    }
  } catch (const platform::PlatformError&) {
  }
  return 0;
}
