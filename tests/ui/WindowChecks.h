#pragma once

// Finding a window's controls by their object names, and the faults of a layout in fixed
// pixels that a user would see: a control reaching past its parent, two controls on one
// place, a text cut by its box.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>

namespace quillot::testing {

// The child of `parent` of type T named `name`; a missing one ends the test run with its
// name, as a test that went on with a null control would only crash later.
template <typename T>
T* Child(const QObject& parent, const QString& name) {
    T* found = parent.findChild<T*>(name);
    if (found == nullptr)
        qFatal("%s has no %s named %s", parent.metaObject()->className(),
               T::staticMetaObject.className(), qPrintable(name));
    return found;
}

inline QString NameOf(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Qt names the parts it builds inside its own widgets (viewports, scroll-bar
// containers, spin-box editors) "qt_…": those are Qt's layout, not this program's.
inline bool IsOwnControl(const QWidget* widget) {
    return !widget->objectName().startsWith(QLatin1String("qt_"));
}

// What is wrong with the text a control shows in its own font: each line's advance must
// fit beside what the control draws itself (a check box's indicator, a button's icon), a
// single line's ink and several lines' line boxes must fit the height; empty when the
// text is whole.
inline QString TextFault(const QWidget* widget) {
    QString text;
    int room = widget->contentsRect().width();
    int height = widget->contentsRect().height();
    bool heightMatters = false;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->wordWrap() || label->textFormat() == Qt::RichText) return {};
        text = label->text();
        room -= 2 * label->margin() + std::max(label->indent(), 0);
        height -= 2 * label->margin();
        heightMatters = true;
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        text = group->title();
        room = group->width() - 16;  // the frame's corner before and after the title
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        // Every entry of ours must show whole in the box's field once chosen.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        room = field.width();
        height = field.height();
        heightMatters = true;
        const QFontMetrics metrics(combo->font());
        for (int index = 0; index < combo->count(); ++index) {
            if (metrics.horizontalAdvance(combo->itemText(index)) > metrics.horizontalAdvance(text))
                text = combo->itemText(index);
        }
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
        if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
            // Inside the bevel the style draws around the label.
            QStyleOptionButton option;
            option.initFrom(push);
            const QRect inside =
                push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            room = inside.width();
            height = inside.height();
            heightMatters = true;
        }
        if (!button->icon().isNull() && !text.isEmpty()) room -= button->iconSize().width();
        if (qobject_cast<const QCheckBox*>(widget) != nullptr ||
            qobject_cast<const QRadioButton*>(widget) != nullptr) {
            const bool check = qobject_cast<const QCheckBox*>(widget) != nullptr;
            QStyle* style = widget->style();
            room -= style->pixelMetric(
                        check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                        nullptr, widget) +
                    style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                             : QStyle::PM_RadioButtonLabelSpacing,
                                       nullptr, widget);
        }
    }
    text.remove(QLatin1Char('&'));
    if (text.isEmpty()) return {};
    const QFontMetrics metrics(widget->font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    const int needed = lines.size() == 1
                           ? metrics.tightBoundingRect(text).height()
                           : int(lines.size()) * metrics.lineSpacing() - metrics.leading();
    if (width <= room && (!heightMatters || needed <= height)) return {};
    return QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
        .arg(NameOf(widget), text)
        .arg(width)
        .arg(needed)
        .arg(room)
        .arg(height);
}

// The first pair of the widgets that cover each other. The fixed layouts join some frames
// on a shared pixel line; more than one line in both directions is one control drawn
// over another.
inline QString OverlapFault(const QList<const QWidget*>& widgets) {
    const auto inWindow = [](const QWidget* widget) {
        return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    };
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            const QRect common = inWindow(widgets[i]).intersected(inWindow(widgets[j]));
            if (common.width() > 1 && common.height() > 1)
                return QStringLiteral("%1 overlaps %2").arg(NameOf(widgets[i]), NameOf(widgets[j]));
        }
    }
    return {};
}

// Where a single line of text drawn vertically centred in `box` puts its ink.
inline QRect InkOf(const QString& text, const QFontMetrics& metrics, const QRect& box) {
    const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    return metrics.tightBoundingRect(text).translated(box.left(), baseline);
}

// A control of the group box drawn into its title: the title's ink against the control's
// frame (a label's ink). The style's box for the title is higher than the glyphs, and
// the fixed layouts put the first row just below them.
inline QString GroupTitleFault(const QGroupBox* group) {
    if (group->title().isEmpty()) return {};
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    if (group->isFlat()) option.features |= QStyleOptionFrame::Flat;
    const QRect box = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                     QStyle::SC_GroupBoxLabel, group);
    const QRect title = InkOf(group->title(), QFontMetrics(group->font()), box);
    for (const QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisibleTo(group) || !IsOwnControl(child)) continue;
        QRect drawn = child->geometry();
        if (const auto* label = qobject_cast<const QLabel*>(child);
            label != nullptr && !label->text().isEmpty() && !label->wordWrap()) {
            drawn = InkOf(label->text(), QFontMetrics(label->font()),
                          label->contentsRect().translated(label->pos()));
        }
        const QRect common = title.intersected(drawn);
        if (common.width() > 1 && common.height() > 1)
            return QStringLiteral("%1 covers the title of %2").arg(NameOf(child), NameOf(group));
    }
    return {};
}

enum class Overlaps { Faults, Allowed };

// Every fault of the window's own visible controls: one leaving its parent, a text cut,
// and (unless the window stacks controls on purpose and the caller checks the groups that
// must stay apart with OverlapFault) two siblings on one place.
inline QStringList LayoutFaults(const QWidget& window, Overlaps overlaps = Overlaps::Faults) {
    QStringList faults;
    QList<const QWidget*> placed;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isWindow() || !widget->isVisibleTo(&window) || !IsOwnControl(widget)) {
            continue;
        }
        placed.append(widget);
        const QWidget* parent = widget->parentWidget();
        if (!parent->rect().contains(widget->geometry()))
            faults << QStringLiteral("%1 leaves %2").arg(NameOf(widget), NameOf(parent));
        if (QString fault = TextFault(widget); !fault.isEmpty()) faults << fault;
        if (const auto* group = qobject_cast<const QGroupBox*>(widget); group != nullptr) {
            if (QString fault = GroupTitleFault(group); !fault.isEmpty()) faults << fault;
        }
    }
    if (overlaps == Overlaps::Faults) {
        for (const QWidget* widget : placed) {
            QList<const QWidget*> pair{widget};
            for (const QWidget* other : placed) {
                if (other <= widget || other->parentWidget() != widget->parentWidget()) continue;
                pair.resize(1);
                pair << other;
                if (QString fault = OverlapFault(pair); !fault.isEmpty()) faults << fault;
            }
        }
    }
    return faults;
}

// Whether a one-line field shows the beginning of its text: its cursor at the start, and
// the view, which follows the cursor, not scrolled away from it. Meaningful for a text
// wider than the field.
inline bool ShowsItsBeginning(const QLineEdit* field) {
    const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return field->cursorPosition() == 0 && cursor.left() < field->fontMetrics().averageCharWidth() +
                                                               field->contentsRect().left() +
                                                               field->textMargins().left() + 4;
}

// The application font sizes every window is checked at: Qt's default and the larger
// fonts desktops commonly set.
inline constexpr int kFontPoints[] = {9, 11, 13};

// The application font at `points` for the life of the object, set as a desktop's
// settings set it; the font before is put back at the end.
class ApplicationFontSize {
public:
    explicit ApplicationFontSize(int points) : before_(QApplication::font()) {
        QFont font = before_;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~ApplicationFontSize() { QApplication::setFont(before_); }
    ApplicationFontSize(const ApplicationFontSize&) = delete;
    ApplicationFontSize& operator=(const ApplicationFontSize&) = delete;

private:
    QFont before_;
};

// The rows of a data function that runs its test at each of kFontPoints, as "points".
inline void AddFontRows() {
    QTest::addColumn<int>("points");
    for (const int points : kFontPoints) QTest::addRow("%d pt", points) << points;
}

}  // namespace quillot::testing
