// The graphics-device services the PDF writer relies on, gathered in one place. Each service
// lives in its own header; this one names them all, so the writer can include a single interface.
//
//   Reference device   ReferenceDevice.h  pixel densities that size page canvases (MulDiv)
//   Metafile recording Metafile.h         a page's recording canvas and the recorded drawing
//   Bitmaps            Bitmap.h, Bmp.h    1- and 24-bit pictures; Windows bitmap files
//   JPEG               Jpeg.h             header reading, decoding and encoding over libjpeg;
//                      JpegStructure.h    completeness checks without decoding
//   Desktop            Shell.h            opening a file with the desktop's default handler
//
// Every service reports bad input and failures with PlatformError (PlatformError.h).
#pragma once

#include "platform/Bitmap.h"
#include "platform/Bmp.h"
#include "platform/Jpeg.h"
#include "platform/JpegStructure.h"
#include "platform/Metafile.h"
#include "platform/PlatformError.h"
#include "platform/ReferenceDevice.h"
#include "platform/Shell.h"
