// The about box: its texts in place and its link labels reaching the desktop.

#include <QLabel>
#include <QtTest>

#include "core/Version.h"
#include "mock/FakeDesktop.h"
#include "platform/Desktop.h"
#include "ui/AboutDialog.h"
#include "ui/Links.h"

using namespace quillot;

class AboutDialogTest : public QObject {
    Q_OBJECT

private slots:
    void ShowsItsTextsWhereTheyBelong();
    void LinkLabelsOpenTheirAddresses();
    void OnlyALeftClickOnALinkOpensAnything();
};

void AboutDialogTest::ShowsItsTextsWhereTheyBelong() {
    quillot::FakeDesktop desktop;
    AboutDialog about(desktop);
    about.show();
    QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
    QCOMPARE(about.size(), QSize(308, 239));
    QCOMPARE(about.font().pixelSize(), 11);

    struct Expected {
        QLabel* Label;
        QPoint At;
        QString Text;
    };
    const quillot::WebLinks& links = quillot::DefaultWebLinks();
    const Expected expected[] = {
        {about.Label1, {97, 8}, QStringLiteral("Quillot")},
        {about.Lbl_Version,
         {13, 31},
         QStringLiteral("Version:     ") +
             QLatin1String(quillot::kQuillotVersion.data(),
                           qsizetype(quillot::kQuillotVersion.size()))},
        {about.Label4, {13, 93}, QStringLiteral("Email:")},
        {about.Label8, {65, 91}, links.MakerEmail},
        {about.Label5, {13, 113}, QStringLiteral("E-Shop:")},
        {about.Label9, {66, 112}, links.ShopPage2.toString()},
        {about.Label6, {66, 135}, links.ShopPage1.toString()},
    };
    for (const Expected& e : expected) {
        QCOMPARE(e.Label->text(), e.Text);
        QCOMPARE(e.Label->pos(), e.At);
    }
    for (QLabel* link : {about.Label8, about.Label9, about.Label6}) {
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
    QCOMPARE(about.Label9->toolTip(), QStringLiteral("欢迎光临淘宝E-Shop"));
    QCOMPARE(about.Label6->toolTip(), QStringLiteral("欢迎光临淘宝E-Shop"));
    // The banner fills the bottom 52 pixels.
    QCOMPARE(about.Image2->geometry(), QRect(0, 239 - 52, 308, 52));
    QVERIFY(!about.Image2->pixmap().isNull());
}

void AboutDialogTest::LinkLabelsOpenTheirAddresses() {
    quillot::FakeDesktop desktop;
    // The box opens the addresses it is given, not built-in ones.
    quillot::WebLinks links;
    links.MakerEmail = QStringLiteral("maker@example.org");
    links.ShopPage1 = QUrl(QStringLiteral("https://example.org/one"));
    links.ShopPage2 = QUrl(QStringLiteral("https://example.org/two"));
    AboutDialog about(desktop, links);
    about.show();
    QCOMPARE(about.Label8->text(), links.MakerEmail);

    struct Case {
        QLabel* Label;
        QUrl Address;
    };
    const Case cases[] = {
        {about.Label8, QUrl(QStringLiteral("mailto:") + links.MakerEmail)},
        {about.Label9, links.ShopPage2},
        {about.Label6, links.ShopPage1},
    };
    for (const Case& c : cases) {
        desktop.OpenedUrls.clear();
        QTest::mouseClick(c.Label, Qt::LeftButton, {}, c.Label->rect().center());
        QCOMPARE(desktop.OpenedUrls, QList<QUrl>{c.Address});
    }
    QCOMPARE(cases[0].Address.scheme(), QStringLiteral("mailto"));
    QVERIFY(desktop.StartedPrograms.isEmpty());
    QVERIFY(about.isVisible());
}

void AboutDialogTest::OnlyALeftClickOnALinkOpensAnything() {
    quillot::FakeDesktop desktop;
    AboutDialog about(desktop);
    about.show();
    QTest::mouseClick(about.Label8, Qt::RightButton, {}, about.Label8->rect().center());
    for (QLabel* plain : {about.Label1, about.Lbl_Version, about.Label2, about.Label3, about.Label4,
                          about.Label5, about.Label7, about.Image2}) {
        QTest::mouseClick(plain, Qt::LeftButton, {}, plain->rect().center());
    }
    QVERIFY(desktop.OpenedUrls.isEmpty());
}

QTEST_MAIN(AboutDialogTest)
#include "AboutDialogTest.moc"
