// A recorded drawing and the canvas that records it. A page owns one of each while it is open;
// when the page is finished the recording is replayed into the page's content.
//
// The recording keeps drawing commands in the order they were made, with the bounds of what was
// drawn in device pixels. Until drawing commands are added, a canvas records nothing, so its
// metafile always reports an empty extent.
#pragma once

#include <memory>

#include "photoleaf/platform/ReferenceDevice.h"

namespace platform {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class Metafile {
 public:
  Metafile() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int pixels) { width_ = pixels; }
  void SetHeight(int pixels) { height_ = pixels; }

  // Bounds of everything drawn, in device pixels; empty when nothing was drawn.
  Rect Bounds() const { return bounds_; }
  bool IsEmpty() const { return bounds_.Width() < 1 || bounds_.Height() < 1; }

 private:
  friend class MetafileCanvas;
  int width_ = 0;
  int height_ = 0;
  Rect bounds_;
};

// Records drawing onto a metafile with the densities of a reference device. The recording is
// closed when the canvas is destroyed.
class MetafileCanvas {
 public:
  MetafileCanvas(Metafile& metafile, const ReferenceDevice& device)
      : metafile_(metafile), device_(device) {}
  MetafileCanvas(const MetafileCanvas&) = delete;
  MetafileCanvas& operator=(const MetafileCanvas&) = delete;

  const ReferenceDevice& Device() const { return device_; }
  Metafile& Target() { return metafile_; }

 private:
  Metafile& metafile_;
  ReferenceDevice device_;
};

}  // namespace platform
