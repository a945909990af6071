// The eye-rest screen: its placement, the opening picture, the "下一张" walk, the stay
// timer, the closing gestures and the music, with a fake player and pictures of our own.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "WindowChecks.h"
#include "mock/FakeSound.h"
#include "platform/Sound.h"
#include "ui/EyeRestScreen.h"

using namespace quillot;
using quillot::testing::Child;

namespace {

// A small picture whose colour tells which one is on screen.
QString MakePicture(const QTemporaryDir& dir, const QString& name, QColor colour) {
    // The path is built from the shared folder, so calling this again with the same name rewrites
    // the file in place and gives the same path.
    const QString path = dir.filePath(name);
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(colour);
    // save() is told the format outright: "b.bmp" is written as BMP, a name without that ending as
    // JPEG.
    const QByteArray format = name.endsWith(QStringLiteral(".bmp")) ? "BMP" : "JPG";
    // QVERIFY cannot be used here, as it leaves the function with a bare return and this one gives
    // a value; qFatal ends the whole run instead.
    if (!image.save(path, format.constData())) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Writes the bytes as they are, whatever the suffix says, which is how a file with a picture's or
// a sound's name and other content is made. WriteOnly empties an existing file first, and a short
// write counts as a failure just as a failed open does.
QString MakeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// This and the lookups after it go by object name, so the names are part of what the screen has to
// keep: renaming a control there breaks the tests even when nothing else has changed.
EyeRestPicture* Picture(const QWidget& w) {
    return Child<EyeRestPicture>(w, "picture");
}

QToolButton* NextButton(const QWidget& w) {
    return Child<QToolButton>(w, "nextButton");
}

QToolButton* ExitButton(const QWidget& w) {
    return Child<QToolButton>(w, "exitButton");
}

QLabel* InfoLabel(const QWidget& w) {
    return Child<QLabel>(w, "infoLabel");
}

QMenu* Menu(const QWidget& w) {
    return Child<QMenu>(w, "menu");
}

QAction* ExitAction(const QWidget& w) {
    return Child<QAction>(w, "exitAction");
}

QAction* NextAction(const QWidget& w) {
    return Child<QAction>(w, "nextAction");
}

QTimer* StayTimer(const QWidget& w) {
    return Child<QTimer>(w, "stayTimer");
}

// The screen takes UTF-8 std::string paths but reports the shown one as a QString, so the tests
// keep their QString lists for comparing and convert only on the way in.
std::vector<std::string> ToList(const QStringList& paths) {
    std::vector<std::string> list;
    for (const QString& path : paths) list.push_back(path.toStdString());
    return list;
}

// The events of a double click as the window system delivers them: a whole click,
// then a press, the double click and a release.
void DoubleClick(QWidget* widget) {
    // All the events go to one point, so that position plays no part in whether they make a double
    // click.
    const QPoint at = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    // sendEvent delivers the event directly: its handler has run by the time the visibility is
    // looked at below.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(at),
                            QPointF(widget->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(widget, &doubleClick);
    // A double click that closes the window leaves no visible widget to release the button on, so
    // the last event is sent only when the widget is still there.
    if (widget->isVisible()) QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// One screen with its own sound log. Each test builds a new one, so neither the place in the walk
// nor the music carries over to the next test.
struct TestedScreen {
    // Must stay declared before the window: members are initialised in this order and the window's
    // player factory is made from the log. The log is then also destroyed after the window.
    std::shared_ptr<quillot::FakeSoundLog> sounds = std::make_shared<quillot::FakeSoundLog>();
    std::unique_ptr<EyeRestScreen> window =
        std::make_unique<EyeRestScreen>(quillot::FakeSoundPlayerFactory(sounds));

    // Presses "下一张" `times` times and gives the picture shown after each press.
    QStringList step(int times) {
        // click() runs the button's handler before it returns and works on a window that was never
        // shown, so no waiting is needed. When a press cannot show its picture, the path from
        // before is listed again, so the result has as many entries as there were presses.
        QStringList shown;
        for (int i = 0; i < times; ++i) {
            NextButton(*window)->click();
            shown << window->shownPicturePath();
        }
        return shown;
    }
};

}  // namespace

// Tests the screen from the outside: the setters and the opening call come first, then gestures on
// its controls, then a look at the paths, the timer or the sound log. The picture files are shared
// members, made anew by init(); the screen itself is local to each test.
class EyeRestScreenTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row. The folder stays
    // the same throughout, so files a test adds to it are still there for later ones.
    void init() {
        QVERIFY(dir_.isValid());
        a_ = MakePicture(dir_, QStringLiteral("a.jpg"), Qt::red);
        b_ = MakePicture(dir_, QStringLiteral("b.bmp"), Qt::green);
        c_ = MakePicture(dir_, QStringLiteral("c.jpg"), Qt::blue);
        d_ = MakePicture(dir_, QStringLiteral("d.jpg"), Qt::yellow);
        e_ = MakePicture(dir_, QStringLiteral("e.jpg"), Qt::cyan);
        // Only a path: nothing may ever create this file, as several tests depend on its absence.
        missing_ = dir_.filePath(QStringLiteral("gone.jpg"));
        // This one exists but cannot be decoded, so it fails at a later stage than the missing
        // file does.
        broken_ = MakeFile(dir_, QStringLiteral("broken.jpg"), QByteArray("not a picture at all"));
        // The file has to exist but need not be playable, as it is given only to windows built on
        // the fake player.
        music_ = MakeFile(dir_, QStringLiteral("music.mp3"), QByteArray(64, '\0'));
    }

    void windowCoversThePrimaryScreenOnTopWithoutFrameOrOwner() {
        TestedScreen tested;
        EyeRestScreen& window = *tested.window;
        QVERIFY(window.parentWidget() == nullptr);
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window.isWindow());
        window.setEyeSightInfo(60);
        window.show();
        // The window system settles size and state after show(), so the geometry is compared only
        // once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(window.geometry(), screen);
        QVERIFY(window.windowState().testFlag(Qt::WindowFullScreen));

        // The text line at the left, the buttons in the lower right corner, one row on
        // the screen, apart and each text whole.
        const QList<QWidget*> row{InfoLabel(window), NextButton(window), ExitButton(window)};
        for (const QWidget* control : row) {
            // A control's geometry counts from its parent's corner, not the desktop's. A screen at
            // (1920, 0) of 1920 × 1080 is therefore compared as (0, 0, 1920, 1080).
            QVERIFY2(QRect(QPoint(0, 0), screen.size()).contains(control->geometry()),
                     qPrintable(control->objectName()));
            QCOMPARE(control->y(), row[0]->y());
            const QString cut = quillot::testing::TextFault(control);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
        }
        // QRect::right() is the last column inside, x + width - 1. A control at 10 that is 100
        // wide ends at 109, so the next may start at 110 but not share a column with it.
        QVERIFY(row[0]->geometry().right() < row[1]->x());
        QVERIFY(row[1]->geometry().right() < row[2]->x());
        // On a screen of 1920 × 1080 the text has to start left of 480, the first button right of
        // 960 and the row below 810.
        QVERIFY(row[0]->x() < screen.width() / 4);
        QVERIFY(row[1]->x() > screen.width() / 2);
        QVERIFY(row[0]->y() > screen.height() * 3 / 4);
        QCOMPARE(InfoLabel(window)->text(), QStringLiteral("60分钟时间到,请注意保护视力......"));
        QVERIFY(InfoLabel(window)->isVisible());
        // The label lies over the picture, so it needs a filled background for its text to stay
        // readable on any colours.
        QVERIFY(InfoLabel(window)->autoFillBackground());
        QCOMPARE(NextButton(window)->text(), QStringLiteral("下一张"));
        QCOMPARE(ExitButton(window)->text(), QStringLiteral("退出"));
        QCOMPARE(Picture(window)->geometry(), QRect(QPoint(0, 0), screen.size()));
        QVERIFY(Picture(window)->hasScaledContents());
        // Until a file is loaded the built-in picture of 1600 × 1200 shows.
        QCOMPARE(Picture(window)->pixmap().size(), QSize(1600, 1200));
        // An empty path is how the screen reports the built-in picture; the tests below rely on
        // this.
        QVERIFY(window.shownPicturePath().isEmpty());
    }

    void textsShowWholeAtEachFontSize_data() { quillot::testing::AddFontRows(); }
    void textsShowWholeAtEachFontSize() {
        QFETCH(int, points);
        // Made before the window, so the controls are built under this font size, and destroyed
        // after it.
        const quillot::testing::ApplicationFontSize font(points);
        TestedScreen tested;
        EyeRestScreen& window = *tested.window;
        // Five digits make the text line longer than an everyday value such as 60 would, which
        // leaves less room beside the buttons.
        window.setEyeSightInfo(99999);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The picture fills the screen under the text line and the buttons.
        const QString faults =
            quillot::testing::LayoutFaults(window, quillot::testing::Overlaps::Allowed)
                .join(QStringLiteral("; "));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        // The check above lets controls lie on each other because of the picture, so the three in
        // the bottom row are compared with one another here.
        const QString overlap = quillot::testing::OverlapFault(
            {InfoLabel(window), NextButton(window), ExitButton(window)});
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    }

    void walkFollowsTheListAfterTheOpeningPicture_data() {
        QTest::addColumn<int>("listSize");
        QTest::addColumn<bool>("random");
        QTest::addColumn<int>("drawn");
        QTest::addColumn<int>("opening");  // -1: the built-in picture
        // Positions in the list, one for each press after the opening picture.
        QTest::addColumn<QList<int>>("steps");
        // The draw would give 2, but with random off it must not be used: the screen opens on 0,
        // then goes 1, 2 and wraps round to 0.
        QTest::newRow("random off opens on the first")
            << 3 << false << 2 << 0 << QList<int>{1, 2, 0, 1};
        // Opens on position 2, and the walk goes on from there in list order: 3, 4, then round to
        // 0. Only the opening picture is drawn, the steps are not.
        QTest::newRow("random on, third of five")
            << 5 << true << 2 << 2 << QList<int>{3, 4, 0, 1, 2};
        QTest::newRow("random on, the last wraps") << 3 << true << 2 << 2 << QList<int>{0, 1};
        // The step after position 0 in a list of one is position 0 again, so each press shows the
        // same picture.
        QTest::newRow("one picture stays itself") << 1 << true << 0 << 0 << QList<int>{0, 0};
    }
    void walkFollowsTheListAfterTheOpeningPicture() {
        QFETCH(int, listSize);
        QFETCH(bool, random);
        QFETCH(int, drawn);
        QFETCH(int, opening);
        QFETCH(QList<int>, steps);
        const QStringList all{a_, b_, c_, d_, e_};
        const QStringList list = all.mid(0, listSize);
        TestedScreen tested;
        // Stays -1 if no draw is asked for, which no list size can be mistaken for.
        int askedCount = -1;
        // The fixed draw has to be in place before showOpeningPicture(), the call that asks for
        // it.
        tested.window->setRandomIndex([&](int count) {
            askedCount = count;
            return drawn;
        });
        tested.window->setPictures(ToList(list));
        tested.window->showOpeningPicture(random);
        // With random on, the draw is made over the whole list, for example 5 for five pictures.
        // With it off, -1 shows that nothing was drawn.
        QCOMPARE(askedCount, random ? listSize : -1);
        QCOMPARE(tested.window->shownPicturePath(), list.at(opening));
        QCOMPARE(tested.window->openingPicturePath(), list.at(opening));
        QStringList expected;
        for (int position : steps) expected << list.at(position);
        QCOMPARE(tested.step(int(steps.size())), expected);
    }

    void missingOpeningPictureShowsBuiltInAndWalksFromTheFirst() {
        TestedScreen tested;
        // Draws position 1, the missing file. A failed opening does not count as a place in the
        // walk: the first press goes to position 0, not on to 2.
        tested.window->setRandomIndex([](int) { return 1; });
        tested.window->setPictures(ToList({a_, missing_, c_}));
        tested.window->showOpeningPicture(true);
        QVERIFY(tested.window->openingPicturePath().isEmpty());
        QVERIFY(tested.window->shownPicturePath().isEmpty());
        QCOMPARE(Picture(*tested.window)->pixmap().size(), QSize(1600, 1200));
        // The missing second picture is passed over: the first stays, then the third.
        QCOMPARE(tested.step(4), (QStringList{a_, a_, c_, a_}));
    }

    void undecodablePicturesArePassedOverQuietly() {
        TestedScreen tested;
        // Broken files stand both first and between good ones, so the opening and the later steps
        // each meet one.
        tested.window->setPictures(ToList({broken_, b_, broken_, d_}));
        tested.window->showOpeningPicture(false);
        QVERIFY(tested.window->openingPicturePath().isEmpty());
        QCOMPARE(Picture(*tested.window)->pixmap().size(), QSize(1600, 1200));
        // Position 0 cannot be shown: the built-in picture stays, the walk goes on.
        QCOMPARE(tested.step(4), (QStringList{QString(), b_, b_, d_}));
    }

    // An ordinary 50-megapixel photo: decoded whole it would pass Qt's 128 MB limit for
    // images and be passed over. It is read at the size that covers the screen.
    void largePhotoIsShownReadToTheScreensSize() {
        const QString path = dir_.filePath(QStringLiteral("large.jpg"));
        {
            // At four bytes a pixel this image takes 324 million bytes. Qt's limit applies to
            // reading images, not to making them in memory, and the block frees this copy before
            // the window reads the file.
            QImage photo(12000, 6750, QImage::Format_RGB32);
            photo.fill(Qt::magenta);
            QVERIFY(photo.save(path, "JPG"));
        }
        TestedScreen tested;
        tested.window->setPictures(ToList({path}));
        tested.window->showOpeningPicture(false);
        QCOMPARE(tested.window->openingPicturePath(), path);
        const QPixmap shown = Picture(*tested.window)->pixmap();
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The picture has to cover device pixels: a screen of 1920 × 1080 with a ratio of 2 needs
        // at least 3840 × 2160.
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        const QString size = QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height());
        QVERIFY2(shown.width() >= pixels.width() && shown.height() >= pixels.height(),
                 qPrintable(size));
        // A narrower result shows that the photo was not read whole. The proportions are then
        // compared by cross-multiplying, with one row of height as the tolerance: 1921 × 1080 is
        // off by 6750 and passes, 1922 × 1080 is off by 13500 and fails.
        QVERIFY2(shown.width() < 12000, qPrintable(size));
        // Its proportions kept, to the pixel.
        QVERIFY2(std::abs(shown.width() * 6750 - shown.height() * 12000) <= 12000,
                 qPrintable(size));
        // JPEG does not keep colours exactly, so the centre is held to bounds around magenta (255,
        // 0, 255) and not to the value itself.
        const QColor centre = shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2);
        QVERIFY2(centre.red() > 200 && centre.green() < 60 && centre.blue() > 200,
                 qPrintable(centre.name()));
    }

    void previewWalksItsOwnListNotTheSavedOne() {
        TestedScreen tested;
        tested.window->setPictures(ToList({a_, b_}));
        // Set after the saved list, and it has to win over it: the walk wraps after three
        // pictures, where the saved list has two.
        tested.window->setPreview(ToList({c_, d_, e_}), false, QString());
        QVERIFY(tested.window->isPreview());
        tested.window->showOpeningPicture(false);
        QCOMPARE(tested.window->shownPicturePath(), c_);
        QCOMPARE(tested.step(4), (QStringList{d_, e_, c_, d_}));
    }

    void emptyListKeepsTheBuiltInPicture() {
        TestedScreen tested;
        // An empty list has no index to give, so even with random on the draw must not be asked
        // for. qFatal does not return, which is why the lambda needs no return statement.
        tested.window->setRandomIndex([](int) -> int { qFatal("no draw from an empty list"); });
        tested.window->setPictures({});
        tested.window->showOpeningPicture(true);
        QVERIFY(tested.window->openingPicturePath().isEmpty());
        QCOMPARE(tested.step(2), (QStringList{QString(), QString()}));
        QCOMPARE(Picture(*tested.window)->pixmap().size(), QSize(1600, 1200));
    }

    void previewWithEmptyListHasNoTextLineAndClosesAfterItsStayTime() {
        TestedScreen tested;
        EyeRestScreen& window = *tested.window;
        window.setPictures(ToList({a_}));  // the saved list is not the preview's
        window.setPreview({}, false, QString());
        window.showOpeningPicture(false);
        window.startStayTimer(200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.shownPicturePath().isEmpty());
        QVERIFY(InfoLabel(window)->text().isEmpty());
        // This says something only because the window is on screen; in a hidden window no child is
        // visible.
        QVERIFY(!InfoLabel(window)->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    }

    void stayTimeZeroNeverCloses() {
        TestedScreen tested;
        EyeRestScreen& window = *tested.window;
        window.startStayTimer(0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Zero means no limit, so the timer must not be running at all: a started timer with an
        // interval of 0 would fire on the next turn of the event loop.
        QVERIFY(!StayTimer(window)->isActive());
        QTest::qWait(300);
        QVERIFY(window.isVisible());
        ExitButton(window)->click();
        QVERIFY(!window.isVisible());
    }

    void steppingDoesNotRestartTheStayTime() {
        TestedScreen tested;
        EyeRestScreen& window = *tested.window;
        window.setPictures(ToList({a_, b_, c_}));
        window.showOpeningPicture(false);
        window.startStayTimer(60000);
        // Lets some of the minute pass. A restarted timer would then go back to about 60000, above
        // the value read next, and the last check would fail.
        QTest::qWait(50);
        const int before = StayTimer(window)->remainingTime();
        QVERIFY(before > 0 && before <= 60000);
        tested.step(3);
        QVERIFY(StayTimer(window)->isActive());
        QVERIFY(StayTimer(window)->remainingTime() <= before);
    }

    void closingGestures_data() {
        // The rows carry a keyword that the test turns into a gesture, because the window and its
        // controls do not exist yet when the rows are made.
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("stepsBeforeClosing");
        QTest::newRow("退出 button") << "exit" << 0;
        QTest::newRow("menu item 退出") << "N1" << 0;
        // The first click of the pair is a plain click and steps from a_ to b_. The second press
        // and the double click must close the window without another step, so position 1 is the
        // last one shown.
        QTest::newRow("double click steps once, then closes") << "double" << 1;
    }
    void closingGestures() {
        QFETCH(QString, gesture);
        QFETCH(int, stepsBeforeClosing);
        TestedScreen tested;
        EyeRestScreen& window = *tested.window;
        const QStringList list{a_, b_, c_};
        window.setPictures(ToList(list));
        window.showOpeningPicture(false);
        window.show();
        // Without a window on screen, the later check that it is gone would pass with no gesture
        // at all.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (gesture == QStringLiteral("exit")) ExitButton(window)->click();
        if (gesture == QStringLiteral("N1")) ExitAction(window)->trigger();
        if (gesture == QStringLiteral("double")) DoubleClick(Picture(window));
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.shownPicturePath(), list.at(stepsBeforeClosing));
    }

    void clickAndMenuItemStepOn() {
        TestedScreen tested;
        EyeRestScreen& window = *tested.window;
        window.setPictures(ToList({a_, b_, c_}));
        window.showOpeningPicture(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(Picture(window), Qt::LeftButton);
        QCOMPARE(window.shownPicturePath(), b_);
        // trigger() works without opening the menu. The step goes on from the picture the click
        // reached, so both ways share one place in the walk.
        NextAction(window)->trigger();
        QCOMPARE(window.shownPicturePath(), c_);
        QTest::mouseClick(Picture(window), Qt::RightButton);  // the menu's button, not a step
        QCOMPARE(window.shownPicturePath(), c_);
        // The comparison covers order and number: leaving comes first, stepping second, and the
        // menu holds nothing else.
        QCOMPARE(Menu(window)->actions(),
                 (QList<QAction*>{ExitAction(window), NextAction(window)}));
        QVERIFY(window.isVisible());
    }

    void musicPlaysOnceWhenOnAndStopsWithTheWindow_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("useMusic");
        // Keywords and not paths, as Qt Test calls this function before init() has set the path
        // members.
        QTest::addColumn<QString>("file");  // "music", "missing", "empty"
        QTest::addColumn<bool>("plays");
        QTest::newRow("on") << false << true << "music" << true;
        QTest::newRow("off") << false << false << "music" << false;
        QTest::newRow("missing file") << false << true << "missing" << false;
        QTest::newRow("no file named") << false << true << "empty" << false;
        QTest::newRow("preview on") << true << true << "music" << true;
        // The saved setting has music on, so this row fails if the preview falls back to it.
        QTest::newRow("preview off") << true << false << "music" << false;
    }
    void musicPlaysOnceWhenOnAndStopsWithTheWindow() {
        QFETCH(bool, preview);
        QFETCH(bool, useMusic);
        QFETCH(QString, file);
        QFETCH(bool, plays);
        const QString path = file == QStringLiteral("music")     ? music_
                             : file == QStringLiteral("missing") ? missing_
                                                                 : QString();
        TestedScreen tested;
        EyeRestScreen& window = *tested.window;
        if (preview) {
            // The saved music is on: a preview must use its own setting, not that one.
            window.setMusic(true, music_);
            window.setPreview(ToList({a_}), useMusic, path);
        } else {
            window.setMusic(useMusic, path);
        }
        QVERIFY(tested.sounds->played.isEmpty());  // nothing before the window shows
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.hide();
        window.show();  // showing again does not start it again
        // One entry after two shows: hiding neither ends the music nor lets the next show start it
        // again.
        QCOMPARE(tested.sounds->played, plays ? QStringList{path} : QStringList{});
        QCOMPARE(tested.sounds->playing, plays ? 1 : 0);
        ExitButton(window)->click();
        QCOMPARE(tested.sounds->playing, 0);
        // Closing stops the player exactly once, and a window that never played makes no stop.
        QCOMPARE(tested.sounds->stops, plays ? 1 : 0);
    }

    void stayTimerEndsTheMusic() {
        TestedScreen tested;
        EyeRestScreen& window = *tested.window;
        window.setMusic(true, music_);
        window.startStayTimer(100);
        window.show();
        // Looked at directly after show() with no wait, so the player has to be started within
        // that call.
        QCOMPARE(tested.sounds->playing, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
        QCOMPARE(tested.sounds->playing, 0);
    }

    // The real player, muted: a file without sound in it is refused once opened,
    // a missing one too; neither reaches the user.
    void realPlayerPassesOverFilesWithoutSound_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("picture renamed .mp3") << "picture";
        QTest::newRow("garbage .wma") << "garbage";
        QTest::newRow("missing") << "missing";
    }
    void realPlayerPassesOverFilesWithoutSound() {
        QFETCH(QString, file);
        // The row for the missing file matches neither branch below and keeps this path.
        QString path = missing_;
        if (file == QStringLiteral("picture")) {
            // The content stays a JPEG under a sound's suffix, so a player that went by the name
            // alone would accept it.
            QFile::copy(a_, dir_.filePath(QStringLiteral("picture.mp3")));
            path = dir_.filePath(QStringLiteral("picture.mp3"));
        } else if (file == QStringLiteral("garbage")) {
            path = MakeFile(dir_, QStringLiteral("garbage.wma"), QByteArray(4096, 'x'));
        }
        quillot::MediaSoundPlayer player(/*muted=*/true);
        player.play(path);
        // play() returns before the file has been judged; the state is polled for up to ten
        // seconds until the refusal arrives.
        QTRY_COMPARE_WITH_TIMEOUT(player.currentState(), quillot::MediaSoundPlayer::State::Rejected,
                                  10000);
        player.stop();
    }

    void realPlayerPlaysAnMp3() {
        // The path is joined at compile time from a macro the build has to define, so the test
        // reads the sound from the source tree and not from an installed copy.
        const QString chime = QStringLiteral(QUILLOT_SOURCE_DIR "/resources/sounds/提示音.mp3");
        QVERIFY2(QFile::exists(chime), "the alert chime is not in the tree");
        quillot::MediaSoundPlayer player(/*muted=*/true);
        player.play(chime);
        // Waits only for the loading to end and compares the state afterwards, so a refused file
        // fails at once with its state instead of running into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(player.currentState() != quillot::MediaSoundPlayer::State::Loading,
                                 10000);
        QCOMPARE(player.currentState(), quillot::MediaSoundPlayer::State::Playing);
        player.stop();
        // Unlike play(), stop() has to take effect before it returns, as nothing waits here.
        QCOMPARE(player.currentState(), quillot::MediaSoundPlayer::State::Idle);
    }

private:
    // Removes the folder and what the tests left in it when the test object is destroyed.
    QTemporaryDir dir_;
    QString a_, b_, c_, d_, e_, missing_, broken_, music_;
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(EyeRestScreenTest)
#include "EyeRestScreenTest.moc"
