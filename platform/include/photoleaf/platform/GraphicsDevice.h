// The graphics-device services the PDF writer relies on, gathered in one place. Each service
// lives in its own header; this one names them all, so the writer can include a single interface.
//
//   Reference device   ReferenceDevice.h  pixel densities that size page canvases (MulDiv)
//   Metafile recording Metafile.h         a page's recording canvas writing EMF records
//   Metafile reading   EmfReader.h        checked header, records and typed record views
//                      EmfTypes.h         record types and the constants records carry
//   Bitmaps            Bitmap.h, Bmp.h    1- and 24-bit pictures; Windows bitmap files
//                      Dib.h              the device-independent bitmaps of picture records
//   Fonts              Fonts.h            installed faces, the face that answers a font request,
//                                         its tables, metrics, character widths and text extents
//                      CharacterSets.h    character-set numbers, code pages, the locale's default
//   JPEG               Jpeg.h             header reading, decoding and encoding over libjpeg;
//                      JpegStructure.h    completeness checks without decoding
//   Desktop            Shell.h            opening a file with the desktop's default handler
//
// Every service reports bad input and failures with PlatformError (PlatformError.h).
#pragma once

#include "photoleaf/platform/Bitmap.h"
#include "photoleaf/platform/Bmp.h"
#include "photoleaf/platform/CharacterSets.h"
#include "photoleaf/platform/Dib.h"
#include "photoleaf/platform/EmfReader.h"
#include "photoleaf/platform/EmfTypes.h"
#include "photoleaf/platform/Fonts.h"
#include "photoleaf/platform/Jpeg.h"
#include "photoleaf/platform/JpegStructure.h"
#include "photoleaf/platform/Metafile.h"
#include "photoleaf/platform/PlatformError.h"
#include "photoleaf/platform/ReferenceDevice.h"
#include "photoleaf/platform/Shell.h"
