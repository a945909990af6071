/*
 * Edits one reminder in a fixed window and writes it to the data file. As built, the window holds
 * defaults for a new reminder; editReminder() turns it into an editor for an existing one, and a
 * non-empty reminderId_ tells the two apart at saving. Values travel as a ReminderInput:
 * showInput() spreads one over the widgets and readInput() gathers it again, both for saving and
 * for the lunar date label. The six repeat boxes exclude one another through their toggled
 * signals. Saving closes the window only after the write succeeded.
 */
#include "ui/ReminderEditorDialog.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>
#include <chrono>

#include "core/CalendarSync.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"

namespace quillot {

namespace {

QDateEdit* MakeDatePicker(const char* name, QWidget* parent) {
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

}  // namespace

ReminderEditorDialog::ReminderEditorDialog(const std::filesystem::path& dataFile,
                                           quillot::ReminderTable& table,
                                           const quillot::Clock& clock, QWidget* parent)
    : QDialog(parent), dataFile_(dataFile), reminders_(table), clock_(clock) {
    setObjectName(QStringLiteral("reminderEditorDialog"));
    setWindowTitle(QStringLiteral("新增备忘提醒"));
    // A fixed frame with the system menu and no minimise box: minimised, this modal
    // window would take the main window along into the tray, out of the user's reach.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    FixSize(this, QSize(379, 351));

    MakeLabel(QStringLiteral("主题"), 12, 11, this)->setObjectName(QStringLiteral("topicLabel"));
    topicEdit_ = new QLineEdit(this);
    topicEdit_->setObjectName(QStringLiteral("topicEdit"));
    Place(topicEdit_, QRect(128, 8, 239, 22));

    MakeLabel(QStringLiteral("描述"), 12, 37, this)
        ->setObjectName(QStringLiteral("descriptionLabel"));
    descriptionEdit_ = new QPlainTextEdit(this);
    descriptionEdit_->setObjectName(QStringLiteral("descriptionEdit"));
    Place(descriptionEdit_, QRect(128, 34, 239, 40));
    descriptionEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on, as in every other field: a typed tab would be saved into the file.
    descriptionEdit_->setTabChangesFocus(true);

    MakeLabel(QStringLiteral("开始提醒日期"), 12, 81, this)
        ->setObjectName(QStringLiteral("startDateLabel"));
    startDateEdit_ = MakeDatePicker("startDateEdit", this);
    Place(startDateEdit_, QRect(128, 78, 120, 22));
    // The lunar date of the start date, for a reminder that keeps it.
    lunarDateLabel_ = new QLabel(this);
    lunarDateLabel_->setObjectName(QStringLiteral("lunarDateLabel"));
    Place(lunarDateLabel_, QRect(254, 78, 117, 22));

    MakeLabel(QStringLiteral("提醒开始时间"), 12, 107, this)
        ->setObjectName(QStringLiteral("startTimeLabel"));
    startTimeEdit_ = new quillot::MaskedTimeEdit(this);
    startTimeEdit_->setObjectName(QStringLiteral("startTimeEdit"));
    Place(startTimeEdit_, QRect(128, 104, 60, 22));

    MakeLabel(QStringLiteral("提醒间隔时间(分钟)"), 12, 133, this)
        ->setObjectName(QStringLiteral("intervalLabel"));
    intervalSpin_ = new QSpinBox(this);
    intervalSpin_->setObjectName(QStringLiteral("intervalSpin"));
    Place(intervalSpin_, QRect(128, 130, 60, 22));
    // Set before any stored value arrives: a spin box starts with the range 0 to 99, where an
    // interval of 120 would be cut to 99.
    intervalSpin_->setRange(1, 2000);
    intervalSpin_->setValue(5);

    alarmSoundCheck_ = MakeCheckBox(QStringLiteral("启用提示音"), 210, 131, 120, this);
    alarmSoundCheck_->setObjectName(QStringLiteral("alarmSoundCheck"));
    alarmSoundCheck_->setChecked(true);

    auto* repeatGroup = new QGroupBox(QStringLiteral("周期提醒"), this);
    repeatGroup->setObjectName(QStringLiteral("repeatGroup"));
    Place(repeatGroup, QRect(8, 158, 363, 154));
    onlyThisDayCheck_ = MakeCheckBox(QStringLiteral("仅当天提醒"), 10, 20, 100, repeatGroup);
    onlyThisDayCheck_->setObjectName(QStringLiteral("onlyThisDayCheck"));
    onlyThisDayCheck_->setChecked(true);
    everyDayCheck_ = MakeCheckBox(QStringLiteral("每日提醒"), 118, 20, 90, repeatGroup);
    everyDayCheck_->setObjectName(QStringLiteral("everyDayCheck"));
    everyWeekCheck_ = MakeCheckBox(QStringLiteral("每周固定星期提醒"), 212, 20, 145, repeatGroup);
    everyWeekCheck_->setObjectName(QStringLiteral("everyWeekCheck"));
    everyMonthCheck_ = MakeCheckBox(QStringLiteral("每月提醒"), 10, 42, 100, repeatGroup);
    everyMonthCheck_->setObjectName(QStringLiteral("everyMonthCheck"));
    everyYearCheck_ = MakeCheckBox(QStringLiteral("每年提醒"), 118, 42, 90, repeatGroup);
    everyYearCheck_->setObjectName(QStringLiteral("everyYearCheck"));
    everyLunarYearCheck_ = MakeCheckBox(QStringLiteral("农历每年提醒"), 212, 42, 145, repeatGroup);
    everyLunarYearCheck_->setObjectName(QStringLiteral("everyLunarYearCheck"));

    auto* weekdayGroup = new QGroupBox(repeatGroup);
    weekdayGroup->setObjectName(QStringLiteral("weekdayGroup"));
    Place(weekdayGroup, QRect(8, 64, 347, 56));
    // Monday to Sunday as kWeekdayKeys lists them: four boxes in the first row, three in
    // the second.
    static constexpr std::array<std::pair<const char*, const char*>, 7> kWeekdayBoxes{{
        {"星期一", "mondayCheck"},
        {"星期二", "tuesdayCheck"},
        {"星期三", "wednesdayCheck"},
        {"星期四", "thursdayCheck"},
        {"星期五", "fridayCheck"},
        {"星期六", "saturdayCheck"},
        {"星期日", "sundayCheck"},
    }};
    // Slot i must stand for the same weekday as kWeekdayKeys[i], because showInput() and
    // readInput() pair the two by index. Columns lie 84 pixels apart and rows 24: Saturday, i = 5,
    // gets column 1 and row 1, so x = 8 + 84 = 92 and y = 6 + 24 = 30.
    for (std::size_t i = 0; i < kWeekdayBoxes.size(); ++i) {
        const int column = static_cast<int>(i % 4);
        const int row = static_cast<int>(i / 4);
        weekdayChecks_[i] = MakeCheckBox(QString::fromUtf8(kWeekdayBoxes[i].first), 8 + 84 * column,
                                         6 + 24 * row, 80, weekdayGroup);
        weekdayChecks_[i]->setObjectName(QLatin1String(kWeekdayBoxes[i].second));
    }

    endDateCheck_ = MakeCheckBox(QStringLiteral("提醒截止到"), 10, 127, 100, repeatGroup);
    endDateCheck_->setObjectName(QStringLiteral("endDateCheck"));
    endDateEdit_ = MakeDatePicker("endDateEdit", repeatGroup);
    Place(endDateEdit_, QRect(118, 126, 120, 22));

    okButton_ = new QPushButton(QStringLiteral("确定"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    Place(okButton_, QRect(200, 318, 75, 25));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    Place(cancelButton_, QRect(292, 318, 75, 25));

    // toggled is emitted for the program's changes too, so filling the window obeys the
    // same rule as the user's clicks.
    for (QCheckBox* box : repeatKindChecks()) {
        // Connected only now that the input widgets exist, since showLunarDate() goes through
        // readInput(), which reads them all. The other boxes are cleared first, so the last text
        // written to the label is worked out with just the chosen kind ticked.
        connect(box, &QCheckBox::toggled, this, [this, box](bool checked) {
            clearOtherRepeatKinds(box, checked);
            showLunarDate();
        });
    }
    connect(startDateEdit_, &QDateEdit::dateChanged, this, &ReminderEditorDialog::showLunarDate);
    connect(okButton_, &QPushButton::clicked, this, &ReminderEditorDialog::save);
    connect(cancelButton_, &QPushButton::clicked, this, &ReminderEditorDialog::reject);

    // Today comes from the same clock that save() checks the input against. The dates are set
    // after the connections, so the change of the start date also fills the lunar label for the
    // first time.
    const QDate today = ToQDate(clock_.now().date);
    startDateEdit_->setDate(today);
    endDateEdit_->setDate(today);
}

void ReminderEditorDialog::editReminder(const quillot::Reminder& reminder, int index) {
    setWindowTitle(QStringLiteral("修改备忘提醒"));
    updateIndex_ = index;
    // save() takes an empty id for a new reminder, so this line is what makes the later write a
    // change.
    reminderId_ = ToQString(reminder.Id);
    // Taken as editing starts and handed over at saving. Read only at saving, it would already
    // include a change that came in while the window was open, and that change could no longer be
    // noticed.
    syncVersionSeen_ = quillot::SyncVersionOf(dataFile_, reminder.Id);
    showInput(quillot::EditorInputFor(reminder, ToYearMonthDay(startDateEdit_->date())));
}

QString ReminderEditorDialog::startTimeText() const {
    return startTimeEdit_->maskedText();
}

// The one list of the mutually exclusive boxes, used both to connect them and to clear them. A new
// kind has to join it as well as showInput() and readInput(); left out here, it could stay ticked
// beside another.
std::array<QCheckBox*, 6> ReminderEditorDialog::repeatKindChecks() const {
    return {onlyThisDayCheck_, everyDayCheck_,  everyWeekCheck_,
            everyMonthCheck_,  everyYearCheck_, everyLunarYearCheck_};
}

void ReminderEditorDialog::clearOtherRepeatKinds(QCheckBox* chosen, bool checked) {
    // Clearing a ticked box emits toggled(false), which comes straight back here, and returning at
    // once ends that round. Ticking weekly while daily is set runs weekly true, then daily false,
    // and stops. Unticking the only ticked box leaves none, which save() settles.
    if (!checked) return;
    for (QCheckBox* box : repeatKindChecks()) {
        if (box != chosen) box->setChecked(false);
    }
}

void ReminderEditorDialog::showLunarDate() {
    lunarDateLabel_->setText(ToQString(quillot::EditorLunarDateText(readInput())));
}

// Overwrites every input field, so none of the constructor's defaults is left. Changed dates and
// boxes emit the same signals as a user's edit, and the lunar label follows without a call here.
void ReminderEditorDialog::showInput(const quillot::ReminderInput& input) {
    ShowStoredText(topicEdit_, ToQString(input.Topic));
    descriptionEdit_->setPlainText(ToQString(input.Content));
    startDateEdit_->setDate(ToQDate(input.StartDate));
    startTimeEdit_->setText(ToQString(input.StartTimeText));
    endDateEdit_->setDate(ToQDate(input.EndDate));
    endDateCheck_->setChecked(input.EndDateFlag);
    alarmSoundCheck_->setChecked(input.IsUseAlarmSound);
    // The spin box keeps a value outside its range at the nearest bound.
    intervalSpin_->setValue(input.Interval);
    // In this order: each box that becomes checked clears the other two.
    onlyThisDayCheck_->setChecked(input.IsOnlyThisDay);
    // If several flags are set, the last in this order stays: with IsEveryDay and IsEveryYear both
    // true, only the yearly box ends up ticked. With none set, no box is ticked, not even the
    // constructor's default.
    everyDayCheck_->setChecked(input.IsEveryDay);
    everyWeekCheck_->setChecked(input.IsEveryWeek);
    everyMonthCheck_->setChecked(input.IsEveryMonth);
    everyYearCheck_->setChecked(input.IsEveryYear);
    everyLunarYearCheck_->setChecked(input.IsEveryLunarYear);
    for (std::size_t i = 0; i < kWeekdayKeys.size(); ++i)
        weekdayChecks_[i]->setChecked(input.Weekdays.contains(kWeekdayKeys[i].Weekday));
}

// Takes the widgets as they stand and judges nothing; save() has the result checked. The end date
// is read even with its box off, and the weekdays even without the weekly kind, so they mean
// something only together with their flags.
quillot::ReminderInput ReminderEditorDialog::readInput() const {
    quillot::ReminderInput input;
    input.Topic = topicEdit_->text().toStdString();
    input.Content = descriptionEdit_->toPlainText().toStdString();
    input.StartDate = ToYearMonthDay(startDateEdit_->date());
    input.StartTimeText = startTimeText().toStdString();
    input.EndDateFlag = endDateCheck_->isChecked();
    input.EndDate = ToYearMonthDay(endDateEdit_->date());
    input.IsUseAlarmSound = alarmSoundCheck_->isChecked();
    input.Interval = intervalSpin_->value();
    input.IsOnlyThisDay = onlyThisDayCheck_->isChecked();
    input.IsEveryDay = everyDayCheck_->isChecked();
    input.IsEveryWeek = everyWeekCheck_->isChecked();
    input.IsEveryMonth = everyMonthCheck_->isChecked();
    input.IsEveryYear = everyYearCheck_->isChecked();
    input.IsEveryLunarYear = everyLunarYearCheck_->isChecked();
    for (std::size_t i = 0; i < kWeekdayKeys.size(); ++i)
        if (weekdayChecks_[i]->isChecked()) input.Weekdays.insert(kWeekdayKeys[i].Weekday);
    return input;
}

void ReminderEditorDialog::save() {
    quillot::ReminderInput input = readInput();
    // The check yields a message only when it objects to the input. Returning without accept()
    // keeps the window and everything typed, so the user can correct it.
    if (const auto message = quillot::CheckReminderInput(input, clock_.now().date)) {
        quillot::showMessage(MessageKind::Error, ToQString(*message), this);
        return;
    }

    // A reminder with no repeat kind is a one-day reminder; the box shows it before the
    // write.
    quillot::NormalizeRepeatKind(input);
    if (input.IsOnlyThisDay && !onlyThisDayCheck_->isChecked()) onlyThisDayCheck_->setChecked(true);

    // A new reminder gets its number from the file's sections inside the save, in the
    // same read that writes it. A changed one is found again by its Id: alerts may
    // have removed entries while the window was open, so its old place may be stale.
    bool isModify = !reminderId_.isEmpty();
    quillot::SaveReminderResult result =
        quillot::SaveReminder(dataFile_, reminders_, input, reminderId_.toStdString(),
                              isModify ? syncVersionSeen_ : std::nullopt);
    // Tested before the general failure below, since a missing entry can still be answered by
    // adding it again. Any reply but Yes leaves the window open with its input.
    if (result.Status.sectionGone) {
        // Released for ever (or deleted elsewhere) while the window was open: making
        // it up again is the user's call, not a silent "修改成功".
        if (quillot::showMessage(
                MessageKind::Question,
                QStringLiteral("这条提醒已被永久解除或删除。要把它作为新提醒重新添加吗？"),
                this) != QMessageBox::Yes)
            return;
        // The new result replaces the first, so the tests below judge this second write, and the
        // closing message says added instead of changed.
        result = quillot::AddReminderAgain(dataFile_, reminders_, input, reminderId_.toStdString());
        isModify = false;
    }
    // With the window still open the input survives, and OK can try the write once more.
    if (!result.Status) {
        quillot::showMessage(MessageKind::Error,
                             quillot::WriteFailureText(dataFile_, result.Status), this);
        return;
    }

    // The write succeeded but under another name, the topic plus the suffix, so the user is told
    // that in place of the plain success text.
    if (result.SavedAsCopy) {
        quillot::showMessage(
            MessageKind::Information,
            QStringLiteral("这条提醒在编辑时已由日历同步改动，修改另存为“%1”。")
                .arg(ToQString(input.Topic) + ToQString(quillot::kConflictCopySuffix)),
            this);
        accept();
        return;
    }
    // The message runs before accept(), so the editor closes only once it is dismissed.
    quillot::showMessage(MessageKind::Information,
                         isModify ? QStringLiteral("修改成功") : QStringLiteral("添加成功"), this);
    accept();
}

}  // namespace quillot
