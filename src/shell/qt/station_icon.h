// The picture of the window and the tray icon: an orange-framed sheet with a four-coloured pie chart.
#pragma once

#include <QIcon>
#include <QImage>

namespace temberlo {

// The picture at `size` x `size` pixels (drawn for 16, scaled for other sizes).
QImage DrawStationIcon(int size);

// The picture at 16, 32 and 48 pixels.
QIcon StationIcon();

}  // namespace temberlo
