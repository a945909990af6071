#pragma once

// Finding a window's controls by their object names, and checks of a hand-made layout
// that catch what a user would see: a control outside its window, two controls on top
// of each other, a text cut by its box.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QObject>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

namespace quillot::testing {

// The child called `name`; a test that asks for a control the window lacks stops here.
template <typename T>
T* Child(const QObject& parent, const char* name) {
    T* child = parent.findChild<T*>(QLatin1String(name));
    if (child == nullptr) qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return child;
}

inline QString Describe(const QWidget* widget) {
    return widget->objectName() + QLatin1Char('"') +
           (qobject_cast<const QLabel*>(widget) != nullptr
                ? qobject_cast<const QLabel*>(widget)->text()
            : qobject_cast<const QAbstractButton*>(widget) != nullptr
                ? qobject_cast<const QAbstractButton*>(widget)->text()
                : QString()) +
           QLatin1Char('"');
}

// The width a control needs to show its whole text in its own font, or -1 when it has
// no text of its own to show.
inline int NeededTextWidth(const QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->wordWrap()) return -1;
        return metrics.horizontalAdvance(label->text()) + 2 * label->margin() +
               2 * label->frameWidth();
    }
    // Check boxes and radio buttons: the indicator and its spacing come with the hint.
    if (qobject_cast<const QCheckBox*>(widget) != nullptr ||
        qobject_cast<const QRadioButton*>(widget) != nullptr) {
        return widget->sizeHint().width();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (button->text().isEmpty()) return -1;
        QString shown = button->text();
        shown.remove(QLatin1Char('&'));
        return metrics.horizontalAdvance(shown) + 4;
    }
    return -1;
}

// What is wrong with the layout of `container`'s named children, recursively through
// group boxes; empty when nothing is.
inline QStringList LayoutFaults(const QWidget* container) {
    QStringList faults;
    QList<const QWidget*> placed;
    for (const QObject* object : container->children()) {
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (widget == nullptr || widget->isWindow() || widget->objectName().isEmpty() ||
            widget->isHidden()) {
            continue;
        }
        placed.append(widget);
        if (!container->rect().contains(widget->geometry())) {
            faults << QStringLiteral("%1 leaves %2").arg(Describe(widget), container->objectName());
        }
        const int needed = NeededTextWidth(widget);
        if (needed > widget->width()) {
            faults << QStringLiteral("%1 is cut: %2 wide, needs %3")
                          .arg(Describe(widget))
                          .arg(widget->width())
                          .arg(needed);
        }
        if (qobject_cast<const QLabel*>(widget) != nullptr &&
            QFontMetrics(widget->font()).height() > widget->height()) {
            faults << QStringLiteral("%1 is cut at the bottom").arg(Describe(widget));
        }
        if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            if (!group->title().isEmpty() &&
                QFontMetrics(group->font()).horizontalAdvance(group->title()) + 16 >
                    group->width()) {
                faults << QStringLiteral("%1's title is cut").arg(Describe(widget));
            }
            faults << LayoutFaults(group);
        }
    }
    for (qsizetype i = 0; i < placed.size(); ++i) {
        for (qsizetype j = i + 1; j < placed.size(); ++j) {
            if (placed[i]->geometry().intersects(placed[j]->geometry())) {
                faults << QStringLiteral("%1 overlaps %2")
                              .arg(Describe(placed[i]), Describe(placed[j]));
            }
        }
    }
    return faults;
}

}  // namespace quillot::testing
