#include "Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

namespace photoleaf::artwork {

namespace {

// Every picture is drawn on a 32 x 32 grid and scaled; the colours are shared so the set looks
// like one family.
const QColor kInk(21, 66, 139);
const QColor kSky(120, 180, 235);
const QColor kHill(70, 150, 80);
const QColor kSun(250, 200, 60);
const QColor kPaper(255, 255, 255);
const QColor kFolder(240, 190, 70);
const QColor kFolderDark(200, 145, 40);
const QColor kGreen(40, 160, 60);
const QColor kRed(210, 50, 45);
const QColor kBlue(40, 110, 200);

void Outline(QPainter& p, const QColor& colour, qreal width = 1.2) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// A framed photo of a landscape inside `r`.
void DrawPhoto(QPainter& p, const QRectF& r) {
  Outline(p, kInk);
  p.setBrush(kPaper);
  p.drawRoundedRect(r, 1.5, 1.5);
  const QRectF inner = r.adjusted(2, 2, -2, -2);
  p.setPen(Qt::NoPen);
  p.setBrush(kSky);
  p.drawRect(inner);
  p.setBrush(kSun);
  p.drawEllipse(QPointF(inner.right() - inner.width() * 0.25, inner.top() + inner.height() * 0.3),
                inner.width() * 0.12, inner.width() * 0.12);
  QPainterPath hills;
  hills.moveTo(inner.bottomLeft());
  hills.lineTo(inner.left(), inner.bottom() - inner.height() * 0.35);
  hills.quadTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.25,
               inner.left() + inner.width() * 0.6, inner.bottom() - inner.height() * 0.3);
  hills.quadTo(inner.right() - inner.width() * 0.15, inner.bottom() - inner.height() * 0.5,
               inner.right(), inner.bottom() - inner.height() * 0.25);
  hills.lineTo(inner.bottomRight());
  hills.closeSubpath();
  p.setBrush(kHill);
  p.drawPath(hills);
}

// A page with a folded corner and a red "PDF" band.
void DrawPdfPage(QPainter& p, const QRectF& r) {
  const qreal fold = r.width() * 0.28;
  QPolygonF page;
  page << r.topLeft() << QPointF(r.right() - fold, r.top()) << QPointF(r.right(), r.top() + fold)
       << r.bottomRight() << r.bottomLeft();
  Outline(p, QColor(90, 90, 90));
  p.setBrush(kPaper);
  p.drawPolygon(page);
  QPolygonF corner;
  corner << QPointF(r.right() - fold, r.top()) << QPointF(r.right() - fold, r.top() + fold)
         << QPointF(r.right(), r.top() + fold);
  p.setBrush(QColor(220, 220, 220));
  p.drawPolygon(corner);
  const QRectF band(r.left() - r.width() * 0.12, r.top() + r.height() * 0.52, r.width() * 0.9,
                    r.height() * 0.3);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawRoundedRect(band, 1.2, 1.2);
  QFont font;
  font.setBold(true);
  font.setPixelSize(qMax(1, qRound(band.height() * 0.8)));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(band, Qt::AlignCenter, QStringLiteral("PDF"));
}

void DrawFolder(QPainter& p, const QRectF& r) {
  Outline(p, kFolderDark);
  p.setBrush(kFolderDark);
  QPainterPath back;
  back.moveTo(r.left(), r.bottom());
  back.lineTo(r.left(), r.top());
  back.lineTo(r.left() + r.width() * 0.4, r.top());
  back.lineTo(r.left() + r.width() * 0.5, r.top() + r.height() * 0.15);
  back.lineTo(r.right(), r.top() + r.height() * 0.15);
  back.lineTo(r.right(), r.bottom());
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(kFolder);
  QPolygonF front;
  front << QPointF(r.left(), r.bottom())
        << QPointF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.3)
        << QPointF(r.right() + r.width() * 0.05, r.top() + r.height() * 0.3)
        << QPointF(r.right(), r.bottom());
  p.drawPolygon(front);
}

// A round badge with a plus or a minus, bottom right.
void DrawBadge(QPainter& p, const QPointF& centre, const QColor& colour, bool plus) {
  Outline(p, Qt::white, 1.5);
  p.setBrush(colour);
  p.drawEllipse(centre, 6.5, 6.5);
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(centre.x() - 3.5, centre.y()), QPointF(centre.x() + 3.5, centre.y()));
  if (plus)
    p.drawLine(QPointF(centre.x(), centre.y() - 3.5), QPointF(centre.x(), centre.y() + 3.5));
}

void DrawArrow(QPainter& p, bool up) {
  QPolygonF arrow;
  arrow << QPointF(16, 3) << QPointF(28, 16) << QPointF(21, 16) << QPointF(21, 29)
        << QPointF(11, 29) << QPointF(11, 16) << QPointF(4, 16);
  if (!up) {
    for (QPointF& point : arrow) point.setY(32 - point.y());
  }
  QLinearGradient fill(0, 0, 32, 32);
  fill.setColorAt(0, QColor(90, 170, 240));
  fill.setColorAt(1, kBlue);
  Outline(p, kInk);
  p.setBrush(fill);
  p.drawPolygon(arrow);
}

void DrawRoundSign(QPainter& p, const QString& sign) {
  QRadialGradient fill(QPointF(12, 10), 22);
  fill.setColorAt(0, QColor(120, 185, 245));
  fill.setColorAt(1, kBlue);
  Outline(p, kInk);
  p.setBrush(fill);
  p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
  QFont font(QStringLiteral("DejaVu Serif"));
  font.setBold(true);
  font.setPixelSize(20);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(2.5, 3, 27, 27), Qt::AlignCenter, sign);
}

void DrawClear(QPainter& p) {
  Outline(p, kInk);
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(4, 3, 20, 26), 1.5, 1.5);
  p.setPen(QPen(QColor(150, 150, 150), 2, Qt::SolidLine, Qt::RoundCap));
  for (int line = 0; line < 5; ++line) {
    const qreal y = 8 + line * 4.5;
    p.drawLine(QPointF(8, y), QPointF(20, y));
  }
  p.setPen(QPen(kRed, 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(15, 15), QPointF(28, 28));
  p.drawLine(QPointF(28, 15), QPointF(15, 28));
}

void DrawConvert(QPainter& p) {
  DrawPhoto(p, QRectF(1.5, 4, 15, 12));
  Outline(p, kInk, 1.0);
  p.setBrush(kGreen);
  QPolygonF arrow;
  arrow << QPointF(6, 19) << QPointF(11, 19) << QPointF(11, 22) << QPointF(16, 18.5)
        << QPointF(11, 15) << QPointF(11, 17.5) << QPointF(6, 17.5);
  arrow.translate(0, 6);
  p.drawPolygon(arrow);
  DrawPdfPage(p, QRectF(17, 6, 13.5, 23));
}

void DrawAppIcon(QPainter& p) {
  p.save();
  p.translate(16, 16);
  p.rotate(-12);
  p.translate(-16, -16);
  DrawPhoto(p, QRectF(3, 5, 18, 14));
  p.restore();
  DrawPhoto(p, QRectF(6, 10, 18, 14));
  DrawPdfPage(p, QRectF(18, 12, 12, 18));
}

void Draw(QPainter& p, Picture picture) {
  switch (picture) {
    case Picture::Add:
      DrawPhoto(p, QRectF(2, 4, 24, 19));
      DrawBadge(p, QPointF(24, 24), kGreen, true);
      break;
    case Picture::AddFolder:
      DrawFolder(p, QRectF(2, 5, 24, 19));
      DrawBadge(p, QPointF(24, 24), kGreen, true);
      break;
    case Picture::MoveUp:
      DrawArrow(p, true);
      break;
    case Picture::MoveDown:
      DrawArrow(p, false);
      break;
    case Picture::Remove:
      DrawPhoto(p, QRectF(2, 4, 24, 19));
      DrawBadge(p, QPointF(24, 24), kRed, false);
      break;
    case Picture::Clear:
      DrawClear(p);
      break;
    case Picture::Convert:
      DrawConvert(p);
      break;
    case Picture::Help:
      DrawRoundSign(p, QStringLiteral("?"));
      break;
    case Picture::About:
      DrawRoundSign(p, QStringLiteral("i"));
      break;
    case Picture::FileName:
      DrawFolder(p, QRectF(3, 6, 26, 20));
      break;
    case Picture::App:
      DrawAppIcon(p);
      break;
  }
}

QPixmap Transparent(QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

QPixmap Pixmap(Picture picture, QSize size) {
  QPixmap pixmap = Transparent(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(size.width() / 32.0, size.height() / 32.0);
  Draw(p, picture);
  return pixmap;
}

QIcon Icon(Picture picture) {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(Pixmap(picture, QSize(side, side)));
  return icon;
}

QPixmap ResultPicture(QSize size) {
  QPixmap pixmap = Transparent(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size.width() / 32.0, size.height() / 32.0);
  DrawPdfPage(p, QRectF(6, 2, 19, 27));
  Outline(p, Qt::white, 1.0);
  p.setBrush(kGreen);
  p.drawEllipse(QPointF(23.5, 23.5), 7, 7);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF() << QPointF(20, 23.5) << QPointF(22.5, 26) << QPointF(27, 21));
  return pixmap;
}

QPixmap QuestionPicture(QSize size) {
  QPixmap pixmap = Transparent(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(size.width() / 32.0, size.height() / 32.0);
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(2, 3, 28, 21), 6, 6);
  QPolygonF tail;
  tail << QPointF(9, 22) << QPointF(7, 30) << QPointF(16, 22);
  bubble.addPolygon(tail);
  bubble = bubble.simplified();
  QLinearGradient fill(0, 0, 0, 32);
  fill.setColorAt(0, QColor(120, 185, 245));
  fill.setColorAt(1, kBlue);
  Outline(p, kInk);
  p.setBrush(fill);
  p.drawPath(bubble);
  QFont font(QStringLiteral("DejaVu Serif"));
  font.setBold(true);
  font.setPixelSize(17);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(2, 3, 28, 21), Qt::AlignCenter, QStringLiteral("?"));
  return pixmap;
}

QPixmap AboutBanner(QSize size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient fill(0, 0, size.width(), size.height());
  fill.setColorAt(0, kInk);
  fill.setColorAt(1, QColor(70, 140, 220));
  p.fillRect(pixmap.rect(), fill);
  const int side = size.height() - 12;
  p.drawPixmap(8, 6, Pixmap(Picture::App, QSize(side, side)));
  QFont font;
  font.setBold(true);
  font.setPixelSize(qMax(1, size.height() * 3 / 8));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(side + 20, 0, size.width() - side - 24, size.height()),
             Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Photoleaf"));
  return pixmap;
}

QPixmap StepsPicture(QSize size) {
  QPixmap pixmap = Transparent(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size.width() / 96.0, size.height() / 32.0);
  DrawPhoto(p, QRectF(2, 4, 18, 14));
  DrawPhoto(p, QRectF(10, 12, 18, 14));
  Outline(p, kInk, 1.0);
  p.setBrush(kGreen);
  p.drawPolygon(QPolygonF() << QPointF(36, 13) << QPointF(50, 13) << QPointF(50, 8)
                            << QPointF(60, 16) << QPointF(50, 24) << QPointF(50, 19)
                            << QPointF(36, 19));
  DrawPdfPage(p, QRectF(70, 3, 19, 27));
  return pixmap;
}

namespace {

// A transparent pixmap of `size` logical pixels whose painter draws on the 32 x 32 grid.
QPixmap SquareCanvas(QSize size, qreal pixelRatio) {
  QPixmap pixmap = Transparent(size * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  return pixmap;
}

void ScaleToGrid(QPainter& p, QSize size) {
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size.width() / 32.0, size.height() / 32.0);
}

}  // namespace

QPixmap ThumbnailPlaceholder(QSize size, qreal pixelRatio) {
  QPixmap pixmap = SquareCanvas(size, pixelRatio);
  QPainter p(&pixmap);
  ScaleToGrid(p, size);
  p.setPen(QPen(QColor(205, 205, 205), 1.0, Qt::DashLine));
  p.setBrush(QColor(246, 246, 246));
  p.drawRoundedRect(QRectF(3.5, 6.5, 25, 19), 2, 2);
  // Three dots: something is on its way.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(185, 185, 185));
  for (const qreal x : {11.0, 16.0, 21.0}) p.drawEllipse(QPointF(x, 16), 1.6, 1.6);
  return pixmap;
}

QPixmap UnreadableMark(QSize size, qreal pixelRatio) {
  QPixmap pixmap = SquareCanvas(size, pixelRatio);
  QPainter p(&pixmap);
  ScaleToGrid(p, size);
  // The photo, faded, torn down the middle.
  p.setOpacity(0.45);
  DrawPhoto(p, QRectF(3, 6, 26, 20));
  p.setOpacity(1.0);
  p.setPen(QPen(Qt::white, 1.6));
  p.drawPolyline(QPolygonF() << QPointF(15, 5) << QPointF(17.5, 11) << QPointF(14, 17)
                             << QPointF(17, 22) << QPointF(15.5, 27));
  // A red disc with a white cross over it.
  Outline(p, Qt::white, 1.5);
  p.setBrush(kRed);
  p.drawEllipse(QPointF(16, 16), 8.5, 8.5);
  p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12.5, 12.5), QPointF(19.5, 19.5));
  p.drawLine(QPointF(19.5, 12.5), QPointF(12.5, 19.5));
  return pixmap;
}

}  // namespace photoleaf::artwork
