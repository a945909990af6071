#pragma once

// The main window's list: one row per reminder, its topic and its next start. A row
// keeps only its reminder's Id and place in the table; the texts are made when the
// view draws the row, so that a file of a hundred thousand reminders costs no hundred
// thousand texts before the window can show.

#include <QAbstractTableModel>
#include <QString>
#include <chrono>
#include <string>
#include <vector>

#include "core/ReminderTable.h"

namespace quillot {

class ReminderListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { TopicColumn, StartColumn, ColumnCount };
    // The row's Id, for Qt::UserRole on any column.
    static constexpr int ReminderIdRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    // The table's reminders in its order, starts as seen on `today`. The table must
    // outlive the model or its next reset() or clear().
    void reset(const ReminderTable& reminders, std::chrono::year_month_day today);
    void clear();
    // The row of a reminder, or -1.
    int rowOf(const std::string& reminderId) const;
    void removeRow(int row);
    const std::string& reminderIdAt(int row) const {
        return rows_.at(static_cast<std::size_t>(row)).reminderId;
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row {
        std::string reminderId;
        std::size_t index;  // in the table at the last reset
    };
    // The row's reminder: at its place unless the table changed since the last reset,
    // then found by its Id; none once it has left the table.
    const Reminder* reminderAt(const Row& row) const;

    const ReminderTable* reminders_ = nullptr;
    std::chrono::year_month_day today_{};
    std::vector<Row> rows_;
};

}  // namespace quillot
