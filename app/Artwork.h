// The application's pictures, drawn in code so they stay sharp at any size and need no image
// files: the ribbon and panel buttons, the application icon and the dialogs' decorations.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace photoleaf::artwork {

enum class Picture {
  Add,        // a photo with a plus
  AddFolder,  // a folder with a plus
  MoveUp,
  MoveDown,
  Remove,   // a photo with a minus
  Clear,    // a list crossed out
  Convert,  // a photo turning into a PDF page
  Help,
  About,
  FileName,  // a folder, for the output-name button
  App,       // the application icon
};

// The picture as an icon with sizes from 16 to 256 pixels; the disabled look is derived by the
// style as usual.
QIcon Icon(Picture picture);
// The picture at one size, for places that are not icons.
QPixmap Pixmap(Picture picture, QSize size);

// Decorations of the dialogs, at their design sizes.
QPixmap ResultPicture(QSize size);    // a PDF page with a green tick
QPixmap QuestionPicture(QSize size);  // a blue speech bubble with a question mark
QPixmap AboutBanner(QSize size);      // the band across the top of the About dialog
QPixmap StepsPicture(QSize size);     // pictures, arrow, PDF: the screen tip of Convert

// Stand-ins in the page list's thumbnail square, `size` logical pixels at `pixelRatio` device
// pixels each: a faint frame while the thumbnail is being made, and a picture crossed out in red
// for a file whose picture cannot be read.
QPixmap ThumbnailPlaceholder(QSize size, qreal pixelRatio);
QPixmap UnreadableMark(QSize size, qreal pixelRatio);

}  // namespace photoleaf::artwork
