#pragma once

// The reminder editor: creates a reminder or changes an existing one.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <string>

#include "core/Clock.h"
#include "core/ItemTable.h"
#include "core/ReminderEditor.h"
#include "ui/Controls.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace quillot {

class ReminderEditorDialog : public QDialog {
    Q_OBJECT

public:
    ReminderEditorDialog(const std::filesystem::path& dataFile, quillot::ItemTable& table,
                         const quillot::Clock& clock, QWidget* parent = nullptr);

    // Empty for a new reminder; otherwise the ItemID of the reminder being changed.
    QString ItemId() const { return itemId_; }
    void SetItemId(const QString& itemId) { itemId_ = itemId; }
    // The reminder's place in the table when the window was filled. The save finds the
    // reminder again by its ItemID, since alerts may remove entries meanwhile.
    int UpdateIndex() const { return updateIndex_; }
    void SetUpdateIndex(int index) { updateIndex_ = index; }

    // The time field's text as the masked edit gives it: five characters with the
    // colon, an empty position as a blank (" 9:30").
    QString StartTimeText() const;

    QLineEdit* edt_Topic;
    QPlainTextEdit* mm_Content;
    QDateEdit* dtp_StartDate;
    quillot::MaskedTimeEdit* medt_StartTime;
    QSpinBox* sedt_interval;
    QCheckBox* chk_IsUseAlarmSound;
    QGroupBox* GroupBox1;
    QCheckBox* cb_OnlyThisDay;
    QCheckBox* CB_EveryDay;
    QCheckBox* CB_EveryWeek;
    QGroupBox* GroupBox2;
    QCheckBox* CB_Mon;
    QCheckBox* CB_Tue;
    QCheckBox* CB_Wed;
    QCheckBox* CB_Thu;
    QCheckBox* CB_Fri;
    QCheckBox* CB_SAT;
    QCheckBox* CB_SUN;
    QCheckBox* CB_EndDateFlag;
    QDateEdit* dtp_EndDate;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

private:
    void BitBtn1Click();
    void BitBtn2Click();
    void cb_OnlyThisDayClick(bool checked);
    void CB_EveryDayClick(bool checked);
    void CB_EveryWeekClick(bool checked);
    void FormCreate();
    quillot::ReminderInput ReadInput() const;

    std::filesystem::path dataFile_;
    quillot::ItemTable& itemTable_;
    const quillot::Clock& clock_;
    QString itemId_;
    int updateIndex_ = -1;
};

}  // namespace quillot
