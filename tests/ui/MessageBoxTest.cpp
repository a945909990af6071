// The program's message boxes: wide enough for their captions in a window manager's
// title bar, at every application font size.

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "WindowChecks.h"
#include "ui/MessageBox.h"

using quillot::MessageKind;

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void captionFitsTheTitleBar_data();
    void captionFitsTheTitleBar();
};

void MessageBoxTest::captionFitsTheTitleBar_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("caption");
    for (const int points : quillot::testing::kFontPoints) {
        QTest::addRow("%d pt, error", points) << points << MessageKind::Error << "错误提示";
        QTest::addRow("%d pt, information", points)
            << points << MessageKind::Information << "提示信息";
        QTest::addRow("%d pt, warning", points) << points << MessageKind::Warning << "警告";
        QTest::addRow("%d pt, question", points) << points << MessageKind::Question << "确认";
    }
}

void MessageBoxTest::captionFitsTheTitleBar() {
    QFETCH(int, points);
    QFETCH(MessageKind, kind);
    QFETCH(QString, caption);
    const quillot::testing::ApplicationFontSize font(points);
    QString seenCaption;
    int width = 0;
    QStringList faults;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        QTRY_VERIFY(box->isVisible());
        seenCaption = box->windowTitle();
        width = box->width();
        faults = quillot::testing::LayoutFaults(*box);
        box->buttons().first()->click();
    });
    // The shortest texts the program shows: the box would be sized to them alone.
    quillot::showMessage(kind, QStringLiteral("设置成功!"));
    QCOMPARE(seenCaption, caption);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // Under openbox the caption shares the title bar with the window's icon and its
    // minimise, maximise and close buttons, each as wide as the bar is high: a line of
    // the bold title font and a few pixels above and below.
    QFont title = QApplication::font();
    title.setBold(true);
    const QFontMetrics metrics(title);
    const int needed = metrics.horizontalAdvance(caption) + 4 * (metrics.height() + 8);
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 px for %2 px").arg(width).arg(needed)));
}

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
