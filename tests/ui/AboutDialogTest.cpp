// The about box: its texts whole and apart, and its link labels reaching the desktop.

#include <QApplication>
#include <QLabel>
#include <QtTest>
#include <algorithm>
#include <string_view>

#include "WindowChecks.h"
#include "core/Version.h"
#include "mock/FakeDesktop.h"
#include "platform/Desktop.h"
#include "ui/AboutDialog.h"
#include "ui/Links.h"

using namespace quillot;

namespace {

// Finds a label by its object name, so the tests depend on the names given in the dialog and not
// on the order of its children.
QLabel* Find(const AboutDialog& about, const char* name) {
    return testing::Child<QLabel>(about, QString::fromLatin1(name));
}

// The labels that are checked against each other for overlap and clicked in the last test. A label
// added to the dialog is covered by both only when it is listed here.
const char* const kLabels[] = {"productLabel",     "versionLabel",      "authorLabel",
                               "qqLabel",          "emailCaptionLabel", "emailLink",
                               "shopCaptionLabel", "shopPage2Link",     "shopPage1Link",
                               "thanksLabel",      "bannerLabel"};
// Must be a part of kLabels. Whatever is in kLabels but not here is expected to do nothing when
// clicked.
const char* const kLinks[] = {"emailLink", "shopPage2Link", "shopPage1Link"};

}  // namespace

// Each test makes its own FakeDesktop and dialog, so no test sees another's clicks. The one thing
// they share is the application's font, which the layout test changes and puts back.
class AboutDialogTest : public QObject {
    Q_OBJECT

private slots:
    void showsItsTexts();
    void textsShowWholeInsideAndApart_data();
    void textsShowWholeInsideAndApart();
    void opensModalWithoutAMinimiseBox();
    void linkLabelsOpenTheirAddresses();
    void onlyALeftClickOnALinkOpensAnything();
};

void AboutDialogTest::showsItsTexts() {
    // Declared before the dialog that uses it, and therefore destroyed after it.
    quillot::FakeDesktop desktop;
    AboutDialog about(desktop);
    about.show();
    QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
    QCOMPARE(about.size(), QSize(308, 239));
    QCOMPARE(about.font().pixelSize(), 11);

    const quillot::WebLinks& links = quillot::DefaultWebLinks();
    // The version text is built from a pointer and a length, so it does not rely on a terminating
    // null.
    const std::pair<const char*, QString> texts[] = {
        {"productLabel", QStringLiteral("Quillot")},
        {"versionLabel", QStringLiteral("Version:     ") +
                             QLatin1String(quillot::kQuillotVersion.data(),
                                           qsizetype(quillot::kQuillotVersion.size()))},
        {"emailCaptionLabel", QStringLiteral("Email:")},
        {"emailLink", links.makerEmail},
        {"shopCaptionLabel", QStringLiteral("E-Shop:")},
        {"shopPage2Link", links.shopPage2.toString()},
        {"shopPage1Link", links.shopPage1.toString()},
    };
    for (const auto& [name, text] : texts) QCOMPARE(Find(about, name)->text(), text);
    // Each caption stands on the line of its link, to its left.
    for (const auto& [caption, link] : {std::pair{"emailCaptionLabel", "emailLink"},
                                        std::pair{"shopCaptionLabel", "shopPage2Link"}}) {
        const QRect captionPlace = Find(about, caption)->geometry();
        const QRect linkPlace = Find(about, link)->geometry();
        // QRect::right() is the last column inside the rectangle, so a strict "less than" already
        // means that the two do not share a column.
        QVERIFY(captionPlace.right() < linkPlace.left());
        // Fonts and frames may shift the centres a little: 100 and 103 pass, 100 and 104 do not.
        QVERIFY(std::abs(captionPlace.center().y() - linkPlace.center().y()) <= 3);
    }
    for (const char* name : kLinks) {
        const QLabel* link = Find(about, name);
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
    QCOMPARE(Find(about, "shopPage2Link")->toolTip(), QStringLiteral("欢迎光临淘宝E-Shop"));
    QCOMPARE(Find(about, "shopPage1Link")->toolTip(), QStringLiteral("欢迎光临淘宝E-Shop"));
    // The banner fills the bottom 52 pixels.
    const QLabel* banner = Find(about, "bannerLabel");
    // 239 - 52 = 187 is the top row of the banner, and 187 + 52 = 239 is the full height of the
    // window.
    QCOMPARE(banner->geometry(), QRect(0, 239 - 52, 308, 52));
    QVERIFY(!banner->pixmap().isNull());
}

void AboutDialogTest::textsShowWholeInsideAndApart_data() {
    QTest::addColumn<int>("points");
    // 0 is no font size but means that the font is left as it is.
    QTest::newRow("the desktop's font") << 0;
    // The common desktop font sizes.
    for (const int points : {9, 10, 11, 13}) QTest::addRow("%d pt", points) << points;
}

void AboutDialogTest::textsShowWholeInsideAndApart() {
    QFETCH(int, points);
    // Kept so that it can be put back; the font belongs to the whole application.
    const QFont desktopFont = QApplication::font();
    if (points > 0) {
        QFont larger = desktopFont;
        larger.setPointSize(points);
        QApplication::setFont(larger);
    }
    quillot::FakeDesktop desktop;
    AboutDialog about(desktop);
    about.show();
    // Overlaps are allowed in this general check, and the labels are compared with each other
    // separately below.
    const QString fault =
        testing::LayoutFaults(about, testing::Overlaps::Allowed).join(QLatin1Char('\n'));
    QList<const QWidget*> labels;
    for (const char* name : kLabels) labels << Find(about, name);
    const QString overlap = testing::OverlapFault(labels);
    // Put back before the first check: QVERIFY2 returns from the function when it fails, and the
    // larger font would then stay for the tests that follow. For the same reason the faults are
    // first gathered as text.
    QApplication::setFont(desktopFont);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
}

void AboutDialogTest::opensModalWithoutAMinimiseBox() {
    // The main window opens the box with exec(): minimised, it would leave the program
    // blocked with no window to bring back.
    quillot::FakeDesktop desktop;
    AboutDialog about(desktop);
    const Qt::WindowFlags flags = about.windowFlags();
    // With this hint Qt takes the title bar's buttons from the flags instead of adding its default
    // ones.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
}

void AboutDialogTest::linkLabelsOpenTheirAddresses() {
    quillot::FakeDesktop desktop;
    // The box opens the addresses it is given, not built-in ones.
    quillot::WebLinks links;
    links.makerEmail = QStringLiteral("maker@example.org");
    links.shopPage1 = QUrl(QStringLiteral("https://example.org/one"));
    links.shopPage2 = QUrl(QStringLiteral("https://example.org/two"));
    AboutDialog about(desktop, links);
    about.show();
    QCOMPARE(Find(about, "emailLink")->text(), links.makerEmail);

    const std::pair<const char*, QUrl> cases[] = {
        {"emailLink", QUrl(QStringLiteral("mailto:") + links.makerEmail)},
        {"shopPage2Link", links.shopPage2},
        {"shopPage1Link", links.shopPage1},
    };
    for (const auto& [name, address] : cases) {
        // Emptied before each click, so the comparison below sees the addresses of this click
        // alone and would also notice one opened twice.
        desktop.openedUrls.clear();
        QLabel* link = Find(about, name);
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        QCOMPARE(desktop.openedUrls, QList<QUrl>{address});
    }
    // The address was put together from text; this confirms that QUrl read "mailto" as its scheme.
    QCOMPARE(cases[0].second.scheme(), QStringLiteral("mailto"));
    QVERIFY(desktop.startedPrograms.isEmpty());
    // Opening a link leaves the box open.
    QVERIFY(about.isVisible());
}

void AboutDialogTest::onlyALeftClickOnALinkOpensAnything() {
    quillot::FakeDesktop desktop;
    AboutDialog about(desktop);
    about.show();
    QLabel* email = Find(about, "emailLink");
    QTest::mouseClick(email, Qt::RightButton, {}, email->rect().center());
    for (const char* name : kLabels) {
        // The string_view makes find compare the characters. Two plain char pointers would be
        // compared by address, and equal names may be stored at different places.
        if (std::find(std::begin(kLinks), std::end(kLinks), std::string_view(name)) !=
            std::end(kLinks)) {
            continue;
        }
        QLabel* plain = Find(about, name);
        QTest::mouseClick(plain, Qt::LeftButton, {}, plain->rect().center());
    }
    // Checked once after all the clicks, since none of them may open anything.
    QVERIFY(desktop.openedUrls.isEmpty());
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(AboutDialogTest)
#include "AboutDialogTest.moc"
