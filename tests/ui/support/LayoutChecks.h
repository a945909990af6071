#pragma once

// Faults of a fixed pixel layout that a user sees: a control reaching past its window's
// edge, two controls on one place, a text wider or taller than the label that shows it.
// Each check returns what is wrong, or an empty string.

#include <QFontMetrics>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>
#include <algorithm>

namespace quillot::layout {

inline QString NameOf(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The widget's rectangle in its window's coordinates.
inline QRect WindowRect(const QWidget* widget) {
    return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()};
}

inline QString OutsideItsWindow(const QWidget* widget) {
    const QRect place = WindowRect(widget);
    if (widget->window()->rect().contains(place)) return {};
    return QStringLiteral("%1 at %2,%3 %4x%5 leaves its window")
        .arg(NameOf(widget))
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

// The first pair of the widgets that share some pixels.
inline QString Overlapping(const QList<const QWidget*>& widgets) {
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            if (WindowRect(widgets[i]).intersects(WindowRect(widgets[j]))) {
                return QStringLiteral("%1 overlaps %2").arg(NameOf(widgets[i]), NameOf(widgets[j]));
            }
        }
    }
    return {};
}

// The text's lines measured with the label's own font: each line's advance must fit the
// width, and the ink of a single line (the line box of several) the height.
inline QString TextClipped(const QLabel* label) {
    const QString text = label->text();
    if (text.isEmpty()) return {};
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    const int height = lines.size() == 1
                           ? metrics.tightBoundingRect(text).height()
                           : int(lines.size()) * metrics.lineSpacing() - metrics.leading();
    if (width <= room.width() && height <= room.height()) return {};
    return QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
        .arg(NameOf(label), text)
        .arg(width)
        .arg(height)
        .arg(room.width())
        .arg(room.height());
}

// Every visible label of the window shows its text whole and every visible control
// lies inside the window.
inline QString FirstLayoutFault(const QWidget* window) {
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window) || child->isWindow()) continue;
        if (QString fault = OutsideItsWindow(child); !fault.isEmpty()) return fault;
        if (const auto* label = qobject_cast<const QLabel*>(child)) {
            if (QString fault = TextClipped(label); !fault.isEmpty()) return fault;
        }
    }
    return {};
}

}  // namespace quillot::layout
