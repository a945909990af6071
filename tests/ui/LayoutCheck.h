#pragma once

// Layout faults a user would see in a window laid out in fixed pixels: a named control
// that leaves its parent, two named controls on top of each other, a text cut by its
// font. Only controls with an object name are looked at: the parts Qt builds inside
// its own widgets (viewports, scroll bars) are not this program's layout.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QWidget>

namespace quillot::test {

// Named by this program; Qt names the parts it builds inside its own widgets "qt_…".
inline bool IsOwnControl(const QWidget* widget) {
    return !widget->objectName().isEmpty() &&
           !widget->objectName().startsWith(QLatin1String("qt_"));
}

inline QString Describe(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The width the text needs beside the parts the control draws itself.
inline int NeededWidth(const QWidget* widget, const QString& text) {
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, widget->fontMetrics().horizontalAdvance(line));
    if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
        width += widget->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget) +
                 widget->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, widget);
    }
    return width;
}

inline QStringList LayoutFaults(const QWidget& window) {
    QStringList faults;
    const QList<QWidget*> all = window.findChildren<QWidget*>();
    for (const QWidget* widget : all) {
        if (!IsOwnControl(widget) || widget->isHidden() || widget->isWindow()) continue;
        const QWidget* parent = widget->parentWidget();
        if (!parent->rect().contains(widget->geometry()))
            faults << QStringLiteral("%1 leaves %2").arg(Describe(widget), Describe(parent));
        for (const QWidget* other : all) {
            if (other <= widget || other->parentWidget() != parent || !IsOwnControl(other) ||
                other->isHidden())
                continue;
            // The fixed layout joins some frames on a shared pixel line; more than one
            // line in both directions is a control drawn over another.
            const QRect common = widget->geometry().intersected(other->geometry());
            if (common.width() > 1 && common.height() > 1)
                faults << QStringLiteral("%1 overlaps %2").arg(Describe(widget), Describe(other));
        }
        QString text;
        int room = widget->contentsRect().width();
        if (const auto* label = qobject_cast<const QLabel*>(widget);
            label != nullptr && !label->wordWrap()) {
            text = label->text();
            room -= 2 * label->margin() + label->indent() * (label->indent() > 0 ? 1 : 0);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            text = button->text();
            if (!button->icon().isNull() && !text.isEmpty()) room -= button->iconSize().width();
        }
        text.remove(QLatin1Char('&'));
        if (text.isEmpty()) continue;
        const int needed = NeededWidth(widget, text);
        if (needed > room)
            faults << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                          .arg(Describe(widget), text)
                          .arg(needed)
                          .arg(room);
        if (widget->fontMetrics().height() > widget->contentsRect().height())
            faults << QStringLiteral("%1: \"%2\" needs %3 px high, has %4")
                          .arg(Describe(widget), text)
                          .arg(widget->fontMetrics().height())
                          .arg(widget->contentsRect().height());
    }
    return faults;
}

}  // namespace quillot::test
