// Texts that come from System.ini, a server or a file name show as typed in every place a
// window shows them: a label, a tool tip or a message box never reads them as markup, so
// "<b>" does not turn bold and an <img> naming /dev/zero is never loaded (it froze the
// lookup window until the program ran out of memory).

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <memory>

#include "WindowChecks.h"
#include "WindowWorld.h"
#include "core/IniFile.h"
#include "platform/MobileLookupService.h"
#include "ui/CalendarWindow.h"
#include "ui/MainWindow.h"
#include "ui/MobileLookupDialog.h"
#include "ui/SettingsDialog.h"

using namespace quillot;
using quillot::testing::Child;
using namespace std::chrono;
using namespace Qt::StringLiterals;

namespace {

// One text the user reads: how Qt will take it, and what it is. A text that may show
// only part of what was typed (cut or counted) need not hold it whole.
struct Shown {
    QString where;
    QString text;
    Qt::TextFormat format;
    bool whole = true;
};

// The windows holding stored text (the last one on top), and the places they show it.
struct Place {
    QList<std::shared_ptr<QWidget>> windows;
    QList<Shown> shown;
};

using World = quillot::testing::WindowWorld;

Shown LabelShown(const QString& where, const QLabel* label) {
    return {where, label->text(), label->textFormat()};
}
Shown TipShown(const QString& where, const QString& tip) {
    // QToolTip shows its text in a label of its own with Qt::AutoText.
    return {where, tip, Qt::AutoText};
}

bool TakenAsRichText(const Shown& shown) {
    return shown.format == Qt::RichText ||
           (shown.format == Qt::AutoText && Qt::mightBeRichText(shown.text));
}

// What is wrong with one place; empty when the user reads `typed` there as typed.
QString Fault(const Shown& shown, const QString& typed) {
    if (!TakenAsRichText(shown)) {
        if (!shown.whole || shown.text.contains(typed)) return {};
        return u"%1 does not show %2: %3"_s.arg(shown.where, typed, shown.text);
    }
    // Markup left as it is would be drawn (and its images loaded).
    if (shown.text.contains(typed)) return u"%1 takes %2 as markup"_s.arg(shown.where, typed);
    // Escaped markup, as a tool tip must be: read as the tip will draw it.
    QTextDocument document;
    document.setHtml(shown.text);
    if (document.toPlainText().contains(typed)) return {};
    return u"%1 does not show %2: %3"_s.arg(shown.where, typed, document.toPlainText());
}

// Runs `action` and closes every message box it opens, keeping what each showed; waits
// until `expected` boxes have been seen.
QList<Shown> BoxesShownBy(const std::function<void()>& action, int expected = 1) {
    QList<Shown> shown;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shown.append({u"message box"_s, box->text(), box->textFormat()});
        box->buttons().first()->click();
    });
    closer.start();
    action();
    // Too few boxes show as an empty list of places.
    static_cast<void>(QTest::qWaitFor([&] { return shown.size() >= expected; }, 5000));
    closer.stop();
    return shown;
}

// --- The places -------------------------------------------------------------------------

Place LookupNote(World& world, const QString& typed) {
    std::filesystem::remove(world.dataFile());
    if (!IniFile(world.dataFile())
             .writeString(kMobileLookupSection, kMobileLookupBaseKey, typed.toStdString())
             .ok)
        qFatal("cannot write System.ini");
    auto window = std::make_shared<MobileLookupDialog>(world.dataFile());
    window->show();
    return {{window}, {LabelShown(u"lookup note"_s, Child<QLabel>(*window, u"sourceNote"_s))}};
}

// The calendar on a day that `count` reminders named `typed` fall on.
Place CalendarBar(const World& world, const QString& typed, int count) {
    auto window = std::make_shared<CalendarWindow>(world.clock);
    std::vector<CalendarReminder> reminders;
    for (int i = 0; i < count; ++i)
        reminders.push_back({{RepeatKind::Daily, world.clock.now().date}, {}, typed.toStdString()});
    window->setReminders(std::move(reminders));
    window->show();
    const auto* bar = Child<QLabel>(*window, u"dayEventsLabel"_s);
    // A bar too narrow for the names shows them whole in its tool tip.
    const bool tip = !bar->toolTip().isEmpty();
    Shown label = LabelShown(u"calendar bar"_s, bar);
    label.whole = !tip;
    Place place{{window}, {label}};
    // Many never fit: their tip must be there.
    if (tip || count > 1) place.shown.append(TipShown(u"calendar bar tip"_s, bar->toolTip()));
    return place;
}

std::shared_ptr<MainWindow> MainWith(World& world, const QString& topic) {
    world.writeOneReminder(topic.toStdString());
    return world.openMain(world.dataFile());
}

Place MainListTip(World& world, const QString& typed) {
    auto window = MainWith(world, typed);
    const QAbstractItemModel* model = Child<QTreeView>(*window, u"reminderList"_s)->model();
    return {{window},
            {TipShown(u"list tip"_s, model->index(0, 0).data(Qt::ToolTipRole).toString())}};
}

Place MainStatus(World& world, const QString& typed) {
    auto window = MainWith(world, u"A"_s);
    window->setPowerOffStatusText(typed);
    return {{window}, {LabelShown(u"status bar"_s, Child<QLabel>(*window, u"powerOffPanel"_s))}};
}

// A picture file that is no picture: the settings window names it in its message.
Place SettingsPictureError(World& world, const QString& typed) {
    auto window = MainWith(world, u"A"_s);
    const QString path = world.folder.filePath(typed + u".jpg"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("no picture") < 0)
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    auto settings = std::make_shared<SettingsDialog>(*window);
    settings->setPictureFilePicker([path](QWidget*, const QString&) { return path; });
    settings->show();
    auto* add = Child<QAbstractButton>(*settings, u"addPictureButton"_s);
    return {{window, settings}, BoxesShownBy([add] { add->click(); })};
}

// A data file that cannot be read, in a folder whose name looks like markup: the
// message names the file in its first line, where Qt looks for markup.
Place MainStartupError(World& world, const QString& typed) {
    const std::filesystem::path dataFile =
        world.dataFile().parent_path() / typed.toStdString() / "System.ini";
    // A folder where the file should be.
    std::filesystem::create_directories(dataFile);
    std::shared_ptr<MainWindow> window;
    const QList<Shown> boxes = BoxesShownBy([&] { window = world.openMain(dataFile); });
    return {{window}, boxes};
}

struct PlaceKind {
    const char* name;
    // Whether the text comes from a file name, which cannot hold "/".
    bool fileName;
    std::function<Place(World&, const QString&)> open;
};

const std::vector<PlaceKind>& Places() {
    static const std::vector<PlaceKind> places = {
        {"lookup note (System.ini)", false, LookupNote},
        {"calendar bar, one reminder", false,
         [](World& world, const QString& typed) { return CalendarBar(world, typed, 1); }},
        {"calendar bar, many reminders", false,
         [](World& world, const QString& typed) { return CalendarBar(world, typed, 12); }},
        {"main window list tip", false, MainListTip},
        {"main window status bar", false, MainStatus},
        {"main window, data file's path", true, MainStartupError},
        {"settings, picture file name", true, SettingsPictureError},
    };
    return places;
}

}  // namespace

class PlainTextTest : public QObject {
    Q_OBJECT

private slots:
    void storedTextShowsAsTyped_data() {
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("typed");
        for (int i = 0; i < int(Places().size()); ++i) {
            const PlaceKind& kind = Places()[std::size_t(i)];
            const QStringList markups =
                kind.fileName ? QStringList{u"<b>x"_s, u"x<img src=\"zero\">"_s}
                              : QStringList{u"<b>x</b>"_s, u"x<img src=\"/dev/zero\">"_s};
            for (const QString& typed : markups)
                QTest::addRow("%s: %s", kind.name, qPrintable(typed)) << i << typed;
        }
    }
    void storedTextShowsAsTyped() {
        QFETCH(int, place);
        QFETCH(QString, typed);
        World world;
        QVERIFY(world.folder.isValid());
        const Place opened = Places()[std::size_t(place)].open(world, typed);
        QVERIFY(!opened.shown.isEmpty());
        QStringList faults;
        for (const Shown& shown : opened.shown)
            if (const QString fault = Fault(shown, typed); !fault.isEmpty()) faults << fault;
        // Only then drawn: markup drawn as such would load /dev/zero until memory ran out.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
        for (const auto& window : opened.windows) QVERIFY(!window->grab().isNull());
        for (const Shown& shown : opened.shown) {
            if (shown.format != Qt::AutoText || shown.text.isEmpty()) continue;
            QToolTip::showText(QPoint(10, 10), shown.text);
            QTRY_VERIFY(QToolTip::isVisible());
            QWidget* tip = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->inherits("QTipLabel")) tip = widget;
            QVERIFY(tip != nullptr);
            QVERIFY(!tip->grab().isNull());
            QToolTip::hideText();
        }
    }
};

QTEST_MAIN(PlainTextTest)
#include "PlainTextTest.moc"
