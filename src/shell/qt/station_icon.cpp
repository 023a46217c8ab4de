#include "shell/qt/station_icon.h"

#include <QPainter>
#include <QPixmap>

namespace temberlo {

QImage DrawStationIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, size > 16);
  // Everything below is laid out on a 16 x 16 grid.
  painter.scale(size / 16.0, size / 16.0);

  // The sheet: white paper in an orange frame, its top right corner folded.
  const QPointF sheet[] = {{2, 0.5}, {10.5, 0.5}, {14, 4}, {14, 15.5}, {2, 15.5}};
  painter.setPen(QPen(QColor(0xF0, 0x82, 0x00), 1.0));
  painter.setBrush(Qt::white);
  painter.drawPolygon(sheet, 5);
  const QPointF fold[] = {{10.5, 0.5}, {10.5, 4}, {14, 4}};
  painter.setBrush(QColor(0xFF, 0xD8, 0xA0));
  painter.drawPolygon(fold, 3);

  // The pie chart: four slices, each a quarter of a turn, in red, blue, green and yellow.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  const QRectF pie(3.5, 5.5, 9, 9);
  const QColor slices[] = {QColor(0xE0, 0x20, 0x20), QColor(0x20, 0x50, 0xE0), QColor(0x20, 0xA0, 0x30),
                           QColor(0xF0, 0xC8, 0x00)};
  for (int i = 0; i < 4; ++i) {
    painter.setBrush(slices[i]);
    painter.drawPie(pie, (90 - i * 90) * 16, -90 * 16);
  }
  return image;
}

QIcon StationIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(DrawStationIcon(size)));
  return icon;
}

}  // namespace temberlo
