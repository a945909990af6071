/*
 * Serves a view from rows that point into a borrowed reminder table. reset() copies the table's
 * order, and data() then goes back to the table through reminderAt() for each text, so an edited
 * topic is read afresh at the next repaint. Rows do not follow the table's size by themselves:
 * after a deletion the row stays, with empty texts, until removeRow() or reset().
 */
#include "ui/ReminderListModel.h"

#include <algorithm>

#include "ui/Controls.h"

namespace quillot {

void ReminderListModel::reset(const ReminderTable& reminders, std::chrono::year_month_day today) {
    beginResetModel();
    reminders_ = &reminders;
    today_ = today;
    rows_.clear();
    rows_.reserve(reminders.size());
    for (std::size_t i = 0; i < reminders.size(); ++i) rows_.push_back({reminders[i].Id, i});
    endResetModel();
}

void ReminderListModel::clear() {
    beginResetModel();
    reminders_ = nullptr;
    rows_.clear();
    endResetModel();
}

const Reminder* ReminderListModel::reminderAt(const Row& row) const {
    if (reminders_ == nullptr) return nullptr;
    // The stored place is only a hint, checked against the Id. When entry 2 leaves the table, the
    // row with index 3 finds another Id there, or the table's end, and searches by Id instead. The
    // index is not corrected, so that search is repeated on every request until the next reset().
    if (row.index < reminders_->size() && (*reminders_)[row.index].Id == row.reminderId)
        return &(*reminders_)[row.index];
    const std::optional<std::size_t> found = FindReminder(*reminders_, row.reminderId);
    return found ? &(*reminders_)[*found] : nullptr;
}

int ReminderListModel::rowOf(const std::string& reminderId) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const Row& row) { return row.reminderId == reminderId; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

void ReminderListModel::removeRow(int row) {
    // The -1 that rowOf() gives for an unknown reminder ends here without effect. The table itself
    // is not touched.
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

int ReminderListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReminderListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReminderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        // A topic longer than its column is read whole in the tip.
        case Qt::ToolTipRole: {
            const Reminder* reminder = reminderAt(row);
            if (reminder == nullptr) return {};
            const QString text =
                ToQString(index.column() == TopicColumn ? reminder->Topic
                                                        : ReminderStartText(*reminder, today_));
            return role == Qt::ToolTipRole ? PlainToolTip(text) : text;
        }
        case ReminderIdRole:
            return ToQString(row.reminderId);
        default:
            return {};
    }
}

QVariant ReminderListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case TopicColumn:
            return QStringLiteral("主题");
        case StartColumn:
            return QStringLiteral("开始时间");
        default:
            return {};
    }
}

}  // namespace quillot
