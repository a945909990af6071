#include "ui/ReminderListModel.h"

#include <algorithm>

#include "ui/Controls.h"

namespace quillot {

void ReminderListModel::reset(const ItemTable& items, std::chrono::year_month_day today) {
    beginResetModel();
    items_ = &items;
    today_ = today;
    rows_.clear();
    rows_.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) rows_.push_back({items[i].ItemID, i});
    endResetModel();
}

void ReminderListModel::clear() {
    beginResetModel();
    items_ = nullptr;
    rows_.clear();
    endResetModel();
}

const Reminder* ReminderListModel::reminderAt(const Row& row) const {
    if (items_ == nullptr) return nullptr;
    if (row.Index < items_->size() && (*items_)[row.Index].ItemID == row.ItemId)
        return &(*items_)[row.Index];
    const std::optional<std::size_t> found = FindItem(*items_, row.ItemId);
    return found ? &(*items_)[*found] : nullptr;
}

int ReminderListModel::rowOf(const std::string& itemId) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const Row& row) { return row.ItemId == itemId; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

void ReminderListModel::removeRow(int row) {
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
            const Reminder* item = reminderAt(row);
            if (item == nullptr) return {};
            return FromUtf8(index.column() == TopicColumn ? item->Topic
                                                          : ItemStartText(*item, today_));
        }
        case ItemIdRole:
            return FromUtf8(row.ItemId);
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
