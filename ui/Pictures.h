#pragma once

// Small pictures of our own, drawn at run time: the side buttons, the tray icon and
// the alert's bell.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>
#include <QString>

namespace quillot {

// A rounded tile of `background` colour with `glyph` (one or two characters) on it.
QIcon TileIcon(const QString& glyph, const QColor& background, int size = 20);

// A bell on a clock face: the program's icon and the tray icon.
QIcon ProgramIcon();

// The bell of the alert window, `width` x `height`.
QPixmap BellPicture(int width, int height);

// The application's style with the menu bar's overflow arrows drawn here: the base
// style reads them from image files, which loads every image-format plugin (and
// libjpeg) before the main window can show.
class DrawnIconsStyle final : public QProxyStyle {
public:
    explicit DrawnIconsStyle(const QString& baseStyle);
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace quillot
