#include "ui/Pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

// The built-in icon lives in a static library: its resources must be pulled in by hand,
// from outside any namespace.
static void InitIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace quillot {

namespace {

void DrawBell(QPainter& painter, const QRectF& box, const QColor& body) {
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    QPainterPath bell;
    bell.moveTo(x + w * 0.18, y + h * 0.78);
    bell.cubicTo(x + w * 0.28, y + h * 0.62, x + w * 0.22, y + h * 0.18, x + w * 0.5, y + h * 0.16);
    bell.cubicTo(x + w * 0.78, y + h * 0.18, x + w * 0.72, y + h * 0.62, x + w * 0.82,
                 y + h * 0.78);
    bell.closeSubpath();
    painter.setPen(QPen(body.darker(160), qMax<qreal>(1.0, w / 24)));
    painter.setBrush(body);
    painter.drawPath(bell);
    painter.drawEllipse(QPointF(x + w * 0.5, y + h * 0.12), w * 0.06, h * 0.06);
    painter.setBrush(body.darker(140));
    painter.drawEllipse(QPointF(x + w * 0.5, y + h * 0.84), w * 0.09, h * 0.08);
}

}  // namespace

QIcon TileIcon(const QString& glyph, const QColor& background, int size) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF tile(0.5 * scale, 0.5 * scale, (size - 1) * scale, (size - 1) * scale);
        painter.setPen(QPen(background.darker(150), scale));
        painter.setBrush(background);
        painter.drawRoundedRect(tile, 4 * scale, 4 * scale);
        QFont font;
        font.setBold(true);
        font.setPixelSize((glyph.size() > 1 ? size * 5 / 11 : size * 7 / 10) * scale);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(tile, Qt::AlignCenter, glyph);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon ProgramIcon() {
    InitIconResources();
    static const QIcon icon = [] {
        QIcon builtIn;
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            builtIn.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
        }
        // The installed theme's icon first, so that the window, the tray and the
        // launcher show the same picture the desktop knows.
        return QIcon::fromTheme(QStringLiteral("io.github.quillot.Quillot"), builtIn);
    }();
    return icon;
}

QPixmap BellPicture(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawBell(painter, QRectF(2, 1, width - 4, height - 2), QColor(240, 180, 30));
    // Two short strokes on either side: the bell is ringing.
    painter.setPen(QPen(QColor(200, 40, 40), 1.5));
    painter.drawLine(QPointF(1, height * 0.35), QPointF(5, height * 0.3));
    painter.drawLine(QPointF(width - 1, height * 0.35), QPointF(width - 5, height * 0.3));
    painter.end();
    return pixmap;
}

}  // namespace quillot
