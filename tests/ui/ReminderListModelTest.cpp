// The list's rows against a table that changes under them: a row shows its own reminder
// or nothing, never another's, until the list is rebuilt.

#include <QTest>
#include <chrono>

#include "ui/ReminderListModel.h"

namespace quillot {

namespace {

using namespace std::chrono;

constexpr year_month_day kToday{year{2030}, month{6}, day{10}};

Reminder MakeReminder(const std::string& reminderId, const std::string& topic) {
    Reminder reminder;
    reminder.Id = reminderId;
    reminder.Topic = topic;
    reminder.StartDate = "2030-06-11";
    reminder.StartTime = "08:30";
    return reminder;
}

}  // namespace

class ReminderListModelTest : public QObject {
    Q_OBJECT

    static QString Cell(const ReminderListModel& model, int row, int column,
                        int role = Qt::DisplayRole) {
        return model.index(row, column).data(role).toString();
    }

private slots:
    void rowsShowTheirReminders() {
        ReminderTable table{MakeReminder("item_1", "交电费"), MakeReminder("item_2", "开会")};
        ReminderListModel model;
        model.reset(table, kToday);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("主题"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("开始时间"));
        QCOMPARE(Cell(model, 1, 0), QStringLiteral("开会"));
        QCOMPARE(Cell(model, 1, 1), QStringLiteral("2030-06-11 08:30"));
        QCOMPARE(Cell(model, 0, 0, Qt::ToolTipRole), QStringLiteral("交电费"));
        QCOMPARE(Cell(model, 0, 1, ReminderListModel::ReminderIdRole), QStringLiteral("item_1"));
        QCOMPARE(model.rowOf("item_2"), 1);
        QCOMPARE(model.rowOf("item_9"), -1);
        model.removeRow(0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.reminderIdAt(0), std::string("item_2"));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // An alert's decision or the editor may change the table while the list still shows
    // the rows of the last rebuild (inside a dialog's event loop, say).
    void aRowNeverShowsAnotherReminder() {
        ReminderTable table{MakeReminder("item_1", "A"), MakeReminder("item_2", "B"),
                            MakeReminder("item_3", "C")};
        ReminderListModel model;
        model.reset(table, kToday);

        table.erase(table.begin() + 1);  // B released for ever
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(Cell(model, 0, 0), QStringLiteral("A"));
        QCOMPARE(Cell(model, 1, 0), QString());  // gone: shown empty, not as C
        QCOMPARE(Cell(model, 1, 1), QString());
        QCOMPARE(Cell(model, 2, 0), QStringLiteral("C"));
        QCOMPARE(model.reminderIdAt(1), std::string("item_2"));
        QCOMPARE(model.reminderIdAt(2), std::string("item_3"));

        table.insert(table.begin(), MakeReminder("item_4", "D"));  // every place moves
        QCOMPARE(Cell(model, 0, 0), QStringLiteral("A"));
        QCOMPARE(Cell(model, 2, 0), QStringLiteral("C"));

        model.reset(table, kToday);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(Cell(model, 0, 0), QStringLiteral("D"));
    }
};

}  // namespace quillot

QTEST_GUILESS_MAIN(quillot::ReminderListModelTest)
#include "ReminderListModelTest.moc"
