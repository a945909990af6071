#pragma once

// The reminder editor: creates a reminder or changes an existing one.

#include <QDialog>
#include <QString>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "core/ReminderEditor.h"
#include "core/ReminderTable.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace quillot {

class MaskedTimeEdit;

class ReminderEditorDialog : public QDialog {
    Q_OBJECT

public:
    ReminderEditorDialog(const std::filesystem::path& dataFile, quillot::ReminderTable& table,
                         const quillot::Clock& clock, QWidget* parent = nullptr);

    // Makes the window change `reminder`, found at `index` of the table, and shows its fields.
    void editReminder(const quillot::Reminder& reminder, int index);

    // Empty for a new reminder; otherwise the Id of the reminder being changed.
    QString reminderId() const { return reminderId_; }
    void setReminderId(const QString& reminderId) { reminderId_ = reminderId; }
    // The reminder's place in the table when the window was filled. The save finds the
    // reminder again by its Id, since alerts may remove entries meanwhile.
    int updateIndex() const { return updateIndex_; }

    // The time field's text as the masked edit gives it: five characters with the
    // colon, an empty position as a blank (" 9:30").
    QString startTimeText() const;

private:
    void save();
    // The repeat kinds in the window's order; each excludes the others.
    std::array<QCheckBox*, 6> repeatKindChecks() const;
    void clearOtherRepeatKinds(QCheckBox* chosen, bool checked);
    void showLunarDate();
    void showInput(const quillot::ReminderInput& input);
    quillot::ReminderInput readInput() const;

    std::filesystem::path dataFile_;
    quillot::ReminderTable& reminders_;
    const quillot::Clock& clock_;
    QString reminderId_;
    int updateIndex_ = -1;
    // The reminder's server version when the window was filled, so that a sync taking
    // in another version meanwhile is not written over by the save.
    std::optional<std::string> syncVersionSeen_;

    QLineEdit* topicEdit_;
    QPlainTextEdit* descriptionEdit_;
    QDateEdit* startDateEdit_;
    quillot::MaskedTimeEdit* startTimeEdit_;
    QSpinBox* intervalSpin_;
    QCheckBox* alarmSoundCheck_;
    QCheckBox* onlyThisDayCheck_;
    QCheckBox* everyDayCheck_;
    QCheckBox* everyWeekCheck_;
    QCheckBox* everyMonthCheck_;
    QCheckBox* everyYearCheck_;
    QCheckBox* everyLunarYearCheck_;
    QLabel* lunarDateLabel_;
    // 星期一 .. 星期日, in the order of quillot::kWeekdayKeys.
    std::array<QCheckBox*, 7> weekdayChecks_;
    QCheckBox* endDateCheck_;
    QDateEdit* endDateEdit_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

}  // namespace quillot
