// Every text of ours is readable: 4.5:1 contrast (WCAG) between a text's colour and what
// lies behind it, in every window, under the default palette and under a dark desktop's.
// The colours are read from the windows as built, the background from the widget, sibling
// shape or parent that paints below the text.
//
// With QUILLOT_CONTRAST_SCREENSHOTS=<folder> set, each window state checked is also saved
// there as a PNG (run it under Xvfb with QT_QPA_PLATFORM=xcb to see X draw them).

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "WindowChecks.h"
#include "WindowWorld.h"
#include "ui/AboutDialog.h"
#include "ui/AlertWindow.h"
#include "ui/Appearance.h"
#include "ui/CalendarWindow.h"
#include "ui/EyeRestScreen.h"
#include "ui/MainWindow.h"
#include "ui/MobileLookupDialog.h"
#include "ui/SettingsDialog.h"

using namespace quillot;
using quillot::testing::Child;
using quillot::testing::NameOf;
using namespace std::chrono;
using namespace Qt::StringLiterals;

namespace {

// The big year and month behind the calendar's grid are a watermark, drawn faint on
// purpose so that the day texts above them stand out; nothing is read from them.
bool IsDecoration(const QWidget* widget) {
    return widget->objectName() == u"yearWatermark"_s ||
           widget->objectName() == u"monthWatermark"_s;
}

// What paints below `point` of `widget` (in its own coordinates): the topmost sibling
// under it that fills itself, else its parent if that fills, and so on to the window.
QColor BackgroundBelow(const QWidget* widget, QPoint point) {
    const QWidget* child = widget;
    for (const QWidget* parent = widget->parentWidget(); parent != nullptr;
         child = parent, parent = parent->parentWidget()) {
        point = child->mapToParent(point);
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(child) - 1; i >= 0; --i) {
            const auto* below = qobject_cast<const QWidget*>(siblings[i]);
            if (below == nullptr || below->isWindow() || !below->isVisible() ||
                !below->geometry().contains(point))
                continue;
            if (const auto* shape = dynamic_cast<const RectangleShape*>(below))
                return shape->fill();
            if (below->autoFillBackground()) return below->palette().color(below->backgroundRole());
        }
        if (parent->autoFillBackground() || parent->isWindow())
            return parent->palette().color(parent->backgroundRole());
    }
    return widget->palette().color(QPalette::Window);
}

QColor BackgroundOf(const QWidget* widget) {
    if (widget->autoFillBackground()) return widget->palette().color(widget->backgroundRole());
    return BackgroundBelow(widget, widget->rect().center());
}

struct TextColours {
    QColor text;
    QColor background;
};

// The colours of the text `widget` shows, if it shows one of its own.
std::optional<TextColours> ColoursOf(const QWidget* widget) {
    const QPalette& palette = widget->palette();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty()) return std::nullopt;
        return TextColours{palette.color(label->foregroundRole()), BackgroundOf(label)};
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        // Without a frame a line edit draws no face of its own.
        const QColor face = edit->hasFrame() ? palette.color(QPalette::Base) : BackgroundOf(edit);
        return TextColours{palette.color(QPalette::Text), face};
    }
    if (qobject_cast<const QPlainTextEdit*>(widget) != nullptr)
        return TextColours{palette.color(QPalette::Text), palette.color(QPalette::Base)};
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        if (group->title().isEmpty()) return std::nullopt;
        return TextColours{palette.color(QPalette::WindowText),
                           BackgroundBelow(group, {group->width() / 2, 0})};
    }
    if (qobject_cast<const QCheckBox*>(widget) != nullptr)
        return TextColours{palette.color(QPalette::WindowText), BackgroundOf(widget)};
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (button->text().isEmpty()) return std::nullopt;
        // An auto-raised tool button has no face until hovered; a style sheet may give
        // it one (the button's palette then carries it).
        const auto* tool = qobject_cast<const QToolButton*>(widget);
        const bool bare = tool != nullptr && tool->autoRaise() && button->styleSheet().isEmpty();
        return TextColours{palette.color(QPalette::ButtonText),
                           bare ? BackgroundOf(widget) : palette.color(QPalette::Button)};
    }
    return std::nullopt;
}

// Over what a see-through face lies nothing is known (the eye-rest screen's buttons lie on
// the user's pictures): it counts over black and over white, whichever reads worse.
double WorstContrast(const QColor& text, const QColor& face) {
    if (face.alpha() == 255) return ContrastRatio(text, face);
    const auto over = [&](double below) {
        const double a = face.alphaF();
        return QColor::fromRgbF(float(face.redF() * a + below * (1 - a)),
                                float(face.greenF() * a + below * (1 - a)),
                                float(face.blueF() * a + below * (1 - a)));
    };
    return std::min(ContrastRatio(text, over(0)), ContrastRatio(text, over(1)));
}

QString gShotPrefix;

// Every text of the window's own visible controls that is harder to read than 4.5:1.
QStringList ContrastFaults(const QWidget& window, const QString& state = {}) {
    if (const QString folder = qEnvironmentVariable("QUILLOT_CONTRAST_SCREENSHOTS");
        !folder.isEmpty() && !state.isEmpty()) {
        QTest::qWait(200);
        const_cast<QWidget&>(window).grab().save(u"%1/%2-%3.png"_s.arg(folder, gShotPrefix, state));
    }
    QStringList faults;
    QList<const QWidget*> widgets{&window};
    for (const QWidget* child : window.findChildren<QWidget*>()) widgets << child;
    for (const QWidget* widget : widgets) {
        if (!widget->isVisible() || !widget->isEnabled() || !testing::IsOwnControl(widget) ||
            IsDecoration(widget))
            continue;
        const std::optional<TextColours> colours = ColoursOf(widget);
        if (!colours) continue;
        const double ratio = WorstContrast(colours->text, colours->background);
        if (ratio < kReadableContrast)
            faults << u"%1: %2 on %3 is %4:1"_s
                          .arg(NameOf(widget), colours->text.name(),
                               colours->background.name(QColor::HexArgb))
                          .arg(ratio, 0, 'f', 2);
    }
    return faults;
}

using World = quillot::testing::WindowWorld;

bool LookUp(MobileLookupDialog& window, const QString& number) {
    QSignalSpy finished(&window, &MobileLookupDialog::lookupFinished);
    Child<QLineEdit>(window, u"numberEdit"_s)->setText(number);
    Child<QPushButton>(window, u"lookUpButton"_s)->click();
    return finished.count() == 1 || finished.wait(10000);
}

// Each window in each of the states that show texts of their own colours; the faults
// of every state, named after it.
using WindowCheck = std::function<QStringList(World&)>;

QStringList Named(const QString& state, const QStringList& faults) {
    QStringList named;
    for (const QString& fault : faults) named << state + u": "_s + fault;
    return named;
}

QStringList CheckLookup(World& world) {
    // The note of a malformed address, then the answer's rows, then the refusal.
    std::ofstream(world.dataFile(), std::ios::binary) << "[MobileLookup]\nBaseAddress=nowhere\n";
    MobileLookupDialog window(world.dataFile());
    window.show();
    QStringList faults = Named(u"opened"_s, ContrastFaults(window, u"lookup-opened"_s));
    if (!LookUp(window, u"13912345678"_s)) return {u"no answer"_s};
    faults << Named(u"answered"_s, ContrastFaults(window, u"lookup-answered"_s));
    if (!LookUp(window, u"1234567"_s)) return {u"no answer"_s};
    faults << Named(u"refused"_s, ContrastFaults(window, u"lookup-refused"_s));
    return faults;
}

QStringList CheckCalendar(World& world) {
    // Every day of a year chosen in turn: the selection frame lies under each kind of
    // cell text (weekends, festivals, solar terms, lunar months) once.
    CalendarWindow window(world.clock);
    std::vector<CalendarReminder> reminders;
    for (const char* topic : {"交电费", "开会", "体检", "还书", "取快递"})
        reminders.push_back({{RepeatKind::Once, world.clock.now().date}, {}, topic});
    window.setReminders(std::move(reminders));
    window.show();
    QStringList faults;
    for (int day = 0; day < 366; ++day) {
        faults << ContrastFaults(window, day == 0 ? u"calendar"_s : QString());
        QTest::keyClick(&window, Qt::Key_Right);
    }
    faults.removeDuplicates();
    return faults;
}

QStringList CheckAlert(World& world) {
    ReminderTable table;
    std::vector<std::string> deleteQueue;
    AlertWindow window(world.dataFile(), table, deleteQueue, world.clock, QString(),
                       FakeSoundPlayerFactory(world.sound));
    window.show();
    return ContrastFaults(window, u"alert"_s);
}

QStringList CheckAbout(World& world) {
    AboutDialog window(world.desktop);
    window.show();
    return ContrastFaults(window, u"about"_s);
}

QStringList CheckEyeRest(World& world) {
    EyeRestScreen window(FakeSoundPlayerFactory(world.sound));
    window.setEyeSightInfo(60);
    window.show();
    return ContrastFaults(window);
}

QStringList CheckMainAndSettings(World& world) {
    world.writeOneReminder("交电费");
    auto main = world.openMain(world.dataFile());
    main->setPowerOffStatusText(u"当前设定 23:30自动关机"_s);
    QStringList faults = Named(u"main"_s, ContrastFaults(*main, u"main"_s));
    SettingsDialog settings(*main);
    settings.fillFromHost();
    settings.show();
    faults << Named(u"settings"_s, ContrastFaults(settings, u"settings"_s));
    return faults;
}

}  // namespace

class ContrastTest : public QObject {
    Q_OBJECT

private slots:
    void textsAreReadable_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("window");
        const char* const names[] = {"lookup", "calendar", "alert",
                                     "about",  "eye rest", "main and settings"};
        for (bool dark : {false, true})
            for (int i = 0; i < 6; ++i)
                QTest::addRow("%s, %s", dark ? "dark" : "default", names[i]) << dark << i;
    }
    void textsAreReadable() {
        QFETCH(bool, dark);
        QFETCH(int, window);
        const QPalette before = QApplication::palette();
        if (dark) UseDarkFusionTheme();
        gShotPrefix = QString::fromLatin1(dark ? "dark" : "default");
        World world;
        QVERIFY(world.folder.isValid());
        const WindowCheck checks[] = {CheckLookup, CheckCalendar, CheckAlert,
                                      CheckAbout,  CheckEyeRest,  CheckMainAndSettings};
        const QStringList faults = checks[window](world);
        QApplication::setPalette(before);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
    }

    // The measure itself, against figures worked out by hand.
    void contrastFollowsWcag() {
        QCOMPARE(qRound(ContrastRatio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(qRound(ContrastRatio(QColor(0, 128, 0), QColor(53, 53, 53)) * 100), 239);
        QCOMPARE(qRound(ContrastRatio(Qt::red, Qt::white) * 100), 400);
        QCOMPARE(ContrastRatio(Qt::gray, Qt::gray), 1.0);
    }

    // A colour that cannot be read is moved along its own lightness, no further.
    void readableKeepsTheHue() {
        const QColor green(0, 128, 0);
        const QColor dark(53, 53, 53);
        const QColor lifted = ReadableOn(green, dark);
        QVERIFY(ContrastRatio(lifted, dark) >= kReadableContrast);
        QVERIFY(ContrastRatio(lifted, dark) < kReadableContrast + 0.3);
        QCOMPARE(lifted.hslHue(), green.hslHue());
        QCOMPARE(ReadableOn(green, Qt::white), green);
        const QColor red = ReadableOn(Qt::red, Qt::white);
        QVERIFY(ContrastRatio(red, Qt::white) >= kReadableContrast);
        QCOMPARE(red.hslHue(), 0);
    }
};

QTEST_MAIN(ContrastTest)
#include "ContrastTest.moc"
