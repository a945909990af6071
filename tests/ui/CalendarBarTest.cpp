// The calendar's information bar with many reminders on one day: its texts stay at a
// readable size, name as many reminders whole as fit, say how many more there are, and
// give the whole list in the tool tip.

#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include "WindowChecks.h"
#include "core/Clock.h"
#include "ui/CalendarWindow.h"

using namespace quillot;
using namespace std::chrono;
using namespace Qt::StringLiterals;

namespace {

constexpr int kReadablePixels = 10;

Date MakeDate(int y, unsigned m, unsigned d) {
    return year{y} / month{m} / day{d};
}

// The text a tool tip shows, whether it came plain or escaped.
QString TipText(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

struct OpenCalendar {
    OpenCalendar(Date today, const QStringList& topics) : clock({today, 9h}), window(clock) {
        std::vector<CalendarReminder> reminders;
        for (const QString& topic : topics)
            reminders.push_back({{RepeatKind::Daily, today}, {}, topic.toStdString()});
        window.setReminders(std::move(reminders));
        window.show();
    }
    FixedClock clock;
    CalendarWindow window;

    const QLabel* label(const char* name) const {
        return testing::Child<QLabel>(window, QString::fromLatin1(name));
    }
};

QStringList Topics(int count, const QString& stem) {
    QStringList topics;
    for (int i = 1; i <= count; ++i) topics << stem.arg(i);
    return topics;
}

}  // namespace

class CalendarBarTest : public QObject {
    Q_OBJECT

private slots:
    void manyRemindersAreCountedNotShrunk_data() {
        QTest::addColumn<Date>("day");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QStringList>("topics");
        // Where not even a count fits beside the festivals, the text is cut.
        QTest::addColumn<bool>("cut");
        const Date plain = MakeDate(2026, 9, 24);
        QTest::newRow("two short") << plain << QString() << Topics(2, u"房租%1"_s) << false;
        QTest::newRow("five") << plain << QString() << Topics(5, u"交电费%1"_s) << false;
        QTest::newRow("twenty") << plain << QString() << Topics(20, u"开会%1"_s) << false;
        QTest::newRow("long topics")
            << plain << QString() << Topics(4, u"给家里打电话问候%1"_s) << false;
        QTest::newRow("after a festival")
            << MakeDate(2026, 9, 25) << u"中秋节"_s << Topics(6, u"赏月%1"_s) << false;
        QTest::newRow("after the longest festival")
            << MakeDate(2011, 6, 6) << u"芒种端午节爱眼日"_s << Topics(3, u"包粽子%1"_s) << true;
    }
    void manyRemindersAreCountedNotShrunk() {
        QFETCH(Date, day);
        QFETCH(QString, events);
        QFETCH(QStringList, topics);
        QFETCH(bool, cut);
        OpenCalendar calendar(day, topics);
        const QLabel* bar = calendar.label("dayEventsLabel");

        // Every text of the bar at a readable size, inside the bar.
        for (const char* name : {"selectedDateLabel", "lunarDateLabel", "dayEventsLabel",
                                 "constellationLabel", "yearNameLabel"}) {
            const QLabel* label = calendar.label(name);
            QVERIFY2(label->font().pixelSize() >= kReadablePixels,
                     qPrintable(u"%1: %2 px"_s.arg(name).arg(label->font().pixelSize())));
        }
        QVERIFY2(bar->geometry().right() <= calendar.window.width() - 4, qPrintable(bar->text()));
        const QString fault = testing::TextFault(bar);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        const QString whole =
            (events.isEmpty() ? QString() : events + u" "_s) + u"提醒："_s + topics.join(u"、"_s);
        if (bar->text() == whole) {
            QVERIFY(bar->toolTip().isEmpty());
            return;
        }
        QCOMPARE(TipText(bar->toolTip()), whole);
        if (cut) {
            QVERIFY2(bar->text().endsWith(u"…"_s), qPrintable(bar->text()));
            QVERIFY(whole.startsWith(bar->text().chopped(1)));
            return;
        }
        // Fewer names, each whole and in order, then how many are left out; or only how
        // many there are.
        static const QRegularExpression named(u"^(.*)提醒：(.+)等 (\\d+) 项$"_s);
        static const QRegularExpression counted(u"^(.*?) ?(\\d+) 项提醒$"_s);
        if (const QRegularExpressionMatch match = named.match(bar->text()); match.hasMatch()) {
            QCOMPARE(match.captured(1).trimmed(), events);
            const QStringList shown = match.captured(2).split(u"、"_s);
            QCOMPARE(shown, topics.mid(0, shown.size()));
            QCOMPARE(match.captured(3).toInt(), topics.size() - shown.size());
            QVERIFY(shown.size() < topics.size());
        } else {
            const QRegularExpressionMatch all = counted.match(bar->text());
            QVERIFY2(all.hasMatch(), qPrintable(bar->text()));
            QCOMPARE(all.captured(1), events);
            QCOMPARE(all.captured(2).toInt(), topics.size());
        }
    }

    // Without reminders too: no bar text of any day of a year drops below the size.
    void barTextsStayReadableAllYear() {
        OpenCalendar calendar(MakeDate(2011, 1, 1), {});
        for (int day = 0; day < 365; ++day) {
            for (const char* name : {"selectedDateLabel", "lunarDateLabel", "dayEventsLabel",
                                     "constellationLabel", "yearNameLabel"}) {
                const QLabel* label = calendar.label(name);
                QVERIFY2(label->font().pixelSize() >= kReadablePixels,
                         qPrintable(u"%1 %2"_s.arg(name, label->text())));
            }
            QTest::keyClick(&calendar.window, Qt::Key_Right);
        }
    }
};

QTEST_MAIN(CalendarBarTest)
#include "CalendarBarTest.moc"
