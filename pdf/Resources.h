// Every message of the PDF writer, in one place. Callers and tests compare against these, so the
// texts are part of the interface and must not be reworded.
#pragma once

namespace pdf::pdfResources {

inline constexpr const char* kAnnotationOwner = "Annotation must have TPDFPage as owner";
inline constexpr const char* kCanvasAlreadyCreated = "Canvas for this page already created";
inline constexpr const char* kPageInProgress = "Page in progress";
inline constexpr const char* kOutOfRange = "Out of range";
inline constexpr const char* kNotActivated = "Generation PDF file not activated";
inline constexpr const char* kInProgress = "Generation PDF file in progress";
inline constexpr const char* kCannotChangeValue = "Cannot change this value";
inline constexpr const char* kCannotConvertToUnicode = "Cannot convert text to unicode";
inline constexpr const char* kInvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* kCompressionError = "Compression error";
inline constexpr const char* kRc4InvalidKeyLength = "RC4: Invalid key length";
inline constexpr const char* kMaskCannotHaveMask = "Mask Image cannot have mask";
inline constexpr const char* kNotValidImage = "Not valid image.";
inline constexpr const char* kUnknownMask = "Unknow Mask Image. Out of bound.";
inline constexpr const char* kMaskNotMarked = "Mask Image not marked as \"Mask Image\".";
inline constexpr const char* kMaskOnlyForBitmap = "Create Mask available only for bitmap images";
inline constexpr const char* kCcittOnlyForBitmap = "CCITT compression work only for bitmap";
inline constexpr const char* kCcittNotMonochrome = "Cannot compress not monochrome image via CCITT";
inline constexpr const char* kUrlEmpty = "URL cannot be empty";
inline constexpr const char* kInvalidResolution =
    "Resolution must be a positive number of units per inch";
inline constexpr const char* kCcittNoOutput = "Not set output stream.";
inline constexpr const char* kCcittNotBlackWhite = "Not b/w image.";
inline constexpr const char* kPasswordNotEncodable =
    "Password contains a character that a PDF password cannot hold";
inline constexpr const char* kPasswordMixedDirections =
    "Password mixes right-to-left and left-to-right text in a way a PDF password cannot hold";
inline constexpr const char* kPasswordNotUtf8 = "Password is not UTF-8 text";
inline constexpr const char* kPasswordOnlyIgnoredCharacters =
    "Password consists only of characters that a PDF password leaves out";
inline constexpr const char* kRandomFailed =
    "Cannot get random bytes for the encryption from the system";
inline constexpr const char* kCryptoFailed = "The encryption library failed";

// TrueType faces: a table the face cannot deliver, and a face whose tables are damaged or of a
// kind the reader does not know. Both are raised as std::runtime_error.
inline constexpr const char* kCannotReceiveFontData = "Cannot recieve data from font";
inline constexpr const char* kUnknownFontFormat = "Incorrect or unknown font format";
// The single-byte subset builder: the face's character map points at a subtable outside the
// table. Raised as std::runtime_error.
inline constexpr const char* kOffsetError = "Offset Error";

// Drawing and links: values a content stream or an annotation cannot carry are refused before
// anything is written, so a page never holds a broken operator.
inline constexpr const char* kNumberOutOfRange =
    "Drawing value is not a finite number within the range of PDF real numbers";
inline constexpr const char* kNegativeLineWidth = "Line width cannot be negative";
inline constexpr const char* kInvalidLineCap = "Line cap must be 0 (butt), 1 (round) or 2 (square)";
inline constexpr const char* kInvalidLineJoin =
    "Line join must be 0 (miter), 1 (round) or 2 (bevel)";
inline constexpr const char* kInvalidDashPattern =
    "Invalid dash pattern: expected an array of non-negative numbers, not all zero, followed by a "
    "phase, such as [3 1] 0";
inline constexpr const char* kInvalidBorder =
    "Invalid annotation border: expected an array of numbers such as [0 0 1] or []";
inline constexpr const char* kRectOutOfRange =
    "Annotation rectangle lies beyond the coordinates a PDF file can hold";
inline constexpr const char* kPageWritten =
    "The page has already been written; nothing more can be added to it";
inline constexpr const char* kActionNotOwned =
    "The action must first be handed to this document (RegisterAction) with its ownership";
inline constexpr const char* kActionLoop = "An action cannot follow itself in a chain of actions";

}  // namespace pdf::pdfResources
