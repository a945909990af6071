#include "ui/Pictures.h"

#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <functional>
#include <vector>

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

// An icon drawn when a widget first paints it, and only at the pixel size asked for:
// drawing the side buttons' glyphs was a good part of what the main window cost
// before it showed, and a double-size copy is only wanted on a scaled screen.
class DrawnIconEngine final : public QIconEngine {
public:
    // Draws the picture for a `size` x `size` box, every length times `scale`.
    using Drawing = std::function<void(QPainter& painter, qreal scale)>;

    DrawnIconEngine(Drawing drawing, int size) : drawing_(std::move(drawing)), size_(size) {}

    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return size.boundedTo(QSize(size_, size_) * 4);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(size_, size_)};
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        // One picture per size and mode, kept: a button repaints often.
        for (const Drawn& drawn : drawn_) {
            if (drawn.size == size && drawn.mode == mode) return drawn.picture;
        }
        QPixmap picture = draw(size);
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        if (drawn_.size() >= 6) drawn_.erase(drawn_.begin());
        drawn_.push_back({size, mode, picture});
        return picture;
    }

private:
    struct Drawn {
        QSize size;
        QIcon::Mode mode;
        QPixmap picture;
    };

    QPixmap draw(const QSize& pixels) const {
        QPixmap pixmap(pixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawing_(painter, static_cast<qreal>(qMin(pixels.width(), pixels.height())) / size_);
        return pixmap;
    }

    Drawing drawing_;
    int size_;
    std::vector<Drawn> drawn_;
};

}  // namespace

QIcon TileIcon(const QString& glyph, const QColor& background, int size) {
    const auto draw = [glyph, background, size](QPainter& painter, qreal scale) {
        const QRectF tile(0.5 * scale, 0.5 * scale, (size - 1) * scale, (size - 1) * scale);
        painter.setPen(QPen(background.darker(150), scale));
        painter.setBrush(background);
        painter.drawRoundedRect(tile, 4 * scale, 4 * scale);
        QFont font;
        font.setBold(true);
        font.setPixelSize(
            qMax(1, qRound((glyph.size() > 1 ? size * 5 / 11 : size * 7 / 10) * scale)));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(tile, Qt::AlignCenter, glyph);
    };
    return QIcon(new DrawnIconEngine(draw, size));
}

QIcon ExtensionIcon(Qt::Orientation orientation) {
    constexpr int kSize = 16;
    const auto draw = [orientation](QPainter& painter, qreal scale) {
        painter.setPen(QPen(QApplication::palette().color(QPalette::WindowText), 1.5 * scale,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Two chevrons pointing right (or down): "more".
        for (const qreal at : {4.5, 8.5}) {
            QPolygonF chevron{QPointF(at, 4.5), QPointF(at + 3.5, 8), QPointF(at, 11.5)};
            for (QPointF& point : chevron) {
                if (orientation == Qt::Vertical) point = point.transposed();
                point *= scale;
            }
            painter.drawPolyline(chevron);
        }
    };
    return QIcon(new DrawnIconEngine(draw, kSize));
}

DrawnIconsStyle::DrawnIconsStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

QIcon DrawnIconsStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                    const QWidget* widget) const {
    switch (icon) {
        case SP_ToolBarHorizontalExtensionButton:
            return ExtensionIcon(Qt::Horizontal);
        case SP_ToolBarVerticalExtensionButton:
            return ExtensionIcon(Qt::Vertical);
        default:
            return QProxyStyle::standardIcon(icon, option, widget);
    }
}

QIcon ProgramIcon() {
    InitIconResources();
    // The pictures the package installs into the hicolor theme, built in. The theme is
    // not asked: it holds the same pictures, and looking them up there (and reading the
    // SVG, with its plugin and QtSvg) would cost every start.
    static const QIcon icon = [] {
        // Read by Qt's own PNG reader: a file read without a fixed format makes Qt load
        // every image-format plugin (and libjpeg) to ask it.
        // Up to 64 px: what title bars, task bars and trays draw. Every size goes to the
        // window manager with each window (some 350 KB of pixels for 128 and 256 too, which
        // the X server must take in before it maps the window); launchers and switchers
        // that want a large icon take the installed theme's.
        QIcon builtIn;
        for (const int size : {16, 22, 24, 32, 48, 64}) {
            QImageReader reader(QStringLiteral(":/icons/%1.png").arg(size), "png");
            reader.setAutoDetectImageFormat(false);
            builtIn.addPixmap(QPixmap::fromImage(reader.read()));
        }
        return builtIn;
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
