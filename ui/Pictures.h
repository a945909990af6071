#pragma once

// Small pictures of our own, drawn at run time: the side buttons, the tray icon and
// the alert's bell.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quillot {

// A rounded tile of `background` colour with `glyph` (one or two characters) on it.
QIcon TileIcon(const QString& glyph, const QColor& background, int size = 20);

// A bell on a clock face: the program's icon and the tray icon.
QIcon ProgramIcon();

// The bell of the alert window, `width` x `height`.
QPixmap BellPicture(int width, int height);

}  // namespace quillot
