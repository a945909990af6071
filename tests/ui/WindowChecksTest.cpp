// The layout checks every window test relies on: each fault is found, and what is
// intended (frames joined on one pixel line, stacking the caller allows) is not taken
// for one.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "WindowChecks.h"

using quillot::testing::LayoutFaults;
using quillot::testing::Overlaps;

namespace {

// The parent owns the label and deletes it. `place` is in the parent's coordinates, and the object
// name is what a fault message shows, so two labels in one window read "label overlaps label".
QLabel* PlaceLabel(QWidget& parent, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, &parent);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(place);
    return label;
}

// One small window and the verdict expected on it. `build` only adds the controls; the loop in the
// test sizes, shows and checks the window.
struct Case {
    const char* name;
    std::function<void(QWidget&)> build;
    Overlaps overlaps;
    const char* fault;  // a piece of the one fault expected, or nullptr for none
};

}  // namespace

class WindowChecksTest : public QObject {
    Q_OBJECT

private slots:
    void findsWhatAUserSees();
};

// Runs the cases one after another in a single test function. A failing QVERIFY2 returns from it,
// so the cases after the first failure do not run.
void WindowChecksTest::findsWhatAUserSees() {
    const QString wide = QStringLiteral("提醒间隔时间(分钟)");
    const Case cases[] = {
        {"a whole text",
         [&](QWidget& w) {
             PlaceLabel(w, wide, {10, 10, 300, 30});
         },
         Overlaps::Faults, nullptr},
        {"a label too narrow",
         [&](QWidget& w) {
             // The text is far wider than 40 pixels, and without word wrap the label cannot break
             // it over lines.
             PlaceLabel(w, wide, {10, 10, 40, 30});
         },
         Overlaps::Faults, "needs"},
        {"a label too low",
         [&](QWidget& w) {
             PlaceLabel(w, wide, {10, 10, 300, 3});
         },
         Overlaps::Faults, "needs"},
        {"a check box whose indicator leaves no room for its text",
         [&](QWidget& w) {
             auto* box = new QCheckBox(QStringLiteral("每天提醒"), &w);
             box->setObjectName(QStringLiteral("box"));
             const int text = box->fontMetrics().horizontalAdvance(box->text());
             // Measured in the box's own font, so the case does not depend on the font installed.
             // The 2 spare pixels are less than the indicator and its spacing, which TextFault
             // takes off the width.
             box->setGeometry(10, 10, text + 2, 30);
         },
         Overlaps::Faults, "needs"},
        {"a button whose bevel leaves no room for its text",
         [&](QWidget& w) {
             auto* button = new QPushButton(QStringLiteral("预览效果"), &w);
             button->setObjectName(QStringLiteral("button"));
             const int text = button->fontMetrics().horizontalAdvance(button->text());
             button->setGeometry(10, 10, text + 1, 30);
         },
         Overlaps::Faults, "needs"},
        {"a combo box too narrow for its longest entry",
         [&](QWidget& w) {
             auto* combo = new QComboBox(&w);
             combo->setObjectName(QStringLiteral("combo"));
             // The first entry becomes the current one and is the shorter, so the fault appears
             // only if the check goes through all entries.
             combo->addItems({QStringLiteral("永久"), QStringLiteral("仅今日解除")});
             const int text = combo->fontMetrics().horizontalAdvance(QStringLiteral("仅今日解除"));
             combo->setGeometry(10, 10, text + 10, 30);
         },
         Overlaps::Faults, "needs"},
        {"a label drawn into a group box's title",
         [&](QWidget& w) {
             auto* group = new QGroupBox(QStringLiteral("事件"), &w);
             group->setObjectName(QStringLiteral("group"));
             group->setGeometry(10, 10, 200, 100);
             PlaceLabel(*group, QStringLiteral("主题"), {4, 4, 60, 20});
         },
         Overlaps::Faults, "covers the title"},
        {"a label just below a group box's title",
         [&](QWidget& w) {
             auto* group = new QGroupBox(QStringLiteral("事件"), &w);
             group->setObjectName(QStringLiteral("group"));
             group->setGeometry(10, 10, 200, 100);
             // Follows the font's height, so the label's ink starts under the title's at any font
             // size.
             const int below = group->fontMetrics().height() + 4;
             PlaceLabel(*group, QStringLiteral("主题"), {4, below, 60, 20});
         },
         Overlaps::Faults, nullptr},
        {"a control past its window's edge",
         [&](QWidget& w) {
             // The right edge would be at 380 + 40 = 420 in a window 400 wide.
             PlaceLabel(w, QStringLiteral("日"), {380, 10, 40, 30});
         },
         Overlaps::Faults, "leaves"},
        {"a control past its group box",
         [&](QWidget& w) {
             auto* group = new QGroupBox(QStringLiteral("设置"), &w);
             group->setObjectName(QStringLiteral("group"));
             group->setGeometry(10, 10, 200, 100);
             // 180 + 40 = 220 passes the group's width of 200 but is still well inside the window,
             // so only a check against the direct parent finds it.
             PlaceLabel(*group, QStringLiteral("日"), {180, 10, 40, 30});
         },
         Overlaps::Faults, "leaves"},
        {"two controls on one place",
         [&](QWidget& w) {
             PlaceLabel(w, QStringLiteral("日"), {10, 10, 40, 30});
             // The labels share x 40 to 49 and y 30 to 39, a square of 10 by 10 pixels.
             PlaceLabel(w, QStringLiteral("月"), {40, 30, 40, 30});
         },
         Overlaps::Faults, "overlaps"},
        {"stacking the caller allows",
         [&](QWidget& w) {
             PlaceLabel(w, QStringLiteral("日"), {10, 10, 40, 30});
             PlaceLabel(w, QStringLiteral("月"), {40, 30, 40, 30});
         },
         Overlaps::Allowed, nullptr},
        {"frames joined on one pixel line",
         [&](QWidget& w) {
             PlaceLabel(w, QStringLiteral("日"), {10, 10, 40, 30});
             // The first label's last column is 10 + 40 - 1 = 49, so the two share 1 by 30 pixels,
             // and an overlap counts only above 1 in both directions.
             PlaceLabel(w, QStringLiteral("月"), {49, 10, 40, 30});
         },
         Overlaps::Faults, nullptr},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(400, 300);
        c.build(window);
        // Comes after `build`, as a child added to a window already shown stays hidden and
        // LayoutFaults would skip it.
        window.show();
        const QStringList faults = LayoutFaults(window, c.overlaps);
        const QString seen = faults.join(QStringLiteral("; "));
        if (c.fault == nullptr) {
            QVERIFY2(faults.isEmpty(), qPrintable(QString::fromUtf8(c.name) + ": " + seen));
        } else {
            // Exactly one fault is asked for, so a layout that also trips a second check fails its
            // case.
            QVERIFY2(faults.size() == 1 && seen.contains(QLatin1String(c.fault)),
                     qPrintable(QString::fromUtf8(c.name) + ": " + seen));
        }
    }
}

QTEST_MAIN(WindowChecksTest)
#include "WindowChecksTest.moc"
