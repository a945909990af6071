#pragma once

// The main window's list: one row per reminder, its topic and its next start. The rows'
// texts are kept as the table holds them and made Qt strings only when the view draws
// them, so that a file of ten thousand reminders costs no ten thousand list items before
// the window can show.

#include <QAbstractTableModel>
#include <QString>
#include <chrono>
#include <string>
#include <vector>

#include "core/ItemTable.h"
#include "core/LargeMemory.h"

namespace quillot {

class ReminderListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { TopicColumn, StartColumn, ColumnCount };
    // The row's ItemID, for Qt::UserRole on any column.
    static constexpr int ItemIdRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    // The table's reminders in its order, starts as seen on `today`.
    void reset(const ItemTable& items, std::chrono::year_month_day today);
    void clear();
    // The row of a reminder, or -1.
    int rowOf(const std::string& itemId) const;
    void removeRow(int row);
    const std::string& itemIdAt(int row) const {
        return rows_.at(static_cast<std::size_t>(row)).ItemId;
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row {
        std::string ItemId;
        std::string Topic;
        std::string Start;
    };
    LargeVector<Row> rows_;
};

}  // namespace quillot
