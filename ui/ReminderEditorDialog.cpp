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
#include <chrono>

#include "ui/Controls.h"
#include "ui/MessageBox.h"

namespace quillot {

using quillot::MakeCheckBox;
using quillot::MakeLabel;
using quillot::ToQDate;
using quillot::ToYearMonthDay;

namespace {

QDateEdit* MakeDatePicker(QWidget* parent) {
    auto* picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

}  // namespace

ReminderEditorDialog::ReminderEditorDialog(const std::filesystem::path& dataFile,
                                           quillot::ItemTable& table, const quillot::Clock& clock,
                                           QWidget* parent)
    : QDialog(parent), dataFile_(dataFile), itemTable_(table), clock_(clock) {
    setWindowTitle(QStringLiteral("新增备忘提醒"));
    // A fixed frame with the system menu and a minimise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(379, 351);

    MakeLabel(QStringLiteral("主题"), 12, 11, this);
    edt_Topic = new QLineEdit(this);
    edt_Topic->setGeometry(128, 8, 239, 22);

    MakeLabel(QStringLiteral("描述"), 12, 37, this);
    mm_Content = new QPlainTextEdit(this);
    mm_Content->setGeometry(128, 34, 239, 58);
    mm_Content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    MakeLabel(QStringLiteral("开始提醒日期"), 12, 99, this);
    dtp_StartDate = MakeDatePicker(this);
    dtp_StartDate->setGeometry(128, 96, 120, 22);

    MakeLabel(QStringLiteral("提醒开始时间"), 12, 125, this);
    medt_StartTime = new quillot::MaskedTimeEdit(this);
    medt_StartTime->setGeometry(128, 122, 60, 22);

    MakeLabel(QStringLiteral("提醒间隔时间(分钟)"), 12, 151, this);
    sedt_interval = new QSpinBox(this);
    sedt_interval->setGeometry(128, 148, 60, 22);
    sedt_interval->setRange(1, 2000);
    sedt_interval->setValue(5);

    chk_IsUseAlarmSound = MakeCheckBox(QStringLiteral("启用提示音"), 210, 149, 120, this);
    chk_IsUseAlarmSound->setChecked(true);

    GroupBox1 = new QGroupBox(QStringLiteral("周期提醒"), this);
    GroupBox1->setGeometry(8, 176, 363, 136);
    cb_OnlyThisDay = MakeCheckBox(QStringLiteral("仅当天提醒"), 10, 20, 100, GroupBox1);
    cb_OnlyThisDay->setChecked(true);
    CB_EveryDay = MakeCheckBox(QStringLiteral("每日提醒"), 118, 20, 90, GroupBox1);
    CB_EveryWeek = MakeCheckBox(QStringLiteral("每周固定星期提醒"), 212, 20, 145, GroupBox1);

    GroupBox2 = new QGroupBox(GroupBox1);
    GroupBox2->setGeometry(8, 44, 347, 56);
    CB_Mon = MakeCheckBox(QStringLiteral("星期一"), 8, 6, 80, GroupBox2);
    CB_Tue = MakeCheckBox(QStringLiteral("星期二"), 92, 6, 80, GroupBox2);
    CB_Wed = MakeCheckBox(QStringLiteral("星期三"), 176, 6, 80, GroupBox2);
    CB_Thu = MakeCheckBox(QStringLiteral("星期四"), 260, 6, 80, GroupBox2);
    CB_Fri = MakeCheckBox(QStringLiteral("星期五"), 8, 30, 80, GroupBox2);
    CB_SAT = MakeCheckBox(QStringLiteral("星期六"), 92, 30, 80, GroupBox2);
    CB_SUN = MakeCheckBox(QStringLiteral("星期日"), 176, 30, 80, GroupBox2);

    CB_EndDateFlag = MakeCheckBox(QStringLiteral("提醒截止到"), 10, 107, 100, GroupBox1);
    dtp_EndDate = MakeDatePicker(GroupBox1);
    dtp_EndDate->setGeometry(118, 106, 120, 22);

    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setGeometry(200, 318, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setGeometry(292, 318, 75, 25);

    // toggled is emitted for the program's changes too, so filling the window obeys the
    // same rule as the user's clicks.
    connect(cb_OnlyThisDay, &QCheckBox::toggled, this, &ReminderEditorDialog::cb_OnlyThisDayClick);
    connect(CB_EveryDay, &QCheckBox::toggled, this, &ReminderEditorDialog::CB_EveryDayClick);
    connect(CB_EveryWeek, &QCheckBox::toggled, this, &ReminderEditorDialog::CB_EveryWeekClick);
    connect(BitBtn1, &QPushButton::clicked, this, &ReminderEditorDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &ReminderEditorDialog::BitBtn2Click);

    FormCreate();
}

void ReminderEditorDialog::FormCreate() {
    const QDate today = ToQDate(clock_.Now().date);
    dtp_StartDate->setDate(today);
    dtp_EndDate->setDate(today);
}

QString ReminderEditorDialog::StartTimeText() const {
    return medt_StartTime->MaskedText();
}

void ReminderEditorDialog::cb_OnlyThisDayClick(bool checked) {
    if (!checked) return;
    CB_EveryDay->setChecked(false);
    CB_EveryWeek->setChecked(false);
}

void ReminderEditorDialog::CB_EveryDayClick(bool checked) {
    if (!checked) return;
    cb_OnlyThisDay->setChecked(false);
    CB_EveryWeek->setChecked(false);
}

void ReminderEditorDialog::CB_EveryWeekClick(bool checked) {
    if (!checked) return;
    cb_OnlyThisDay->setChecked(false);
    CB_EveryDay->setChecked(false);
}

quillot::ReminderInput ReminderEditorDialog::ReadInput() const {
    quillot::ReminderInput input;
    input.Topic = edt_Topic->text().toStdString();
    input.Content = mm_Content->toPlainText().toStdString();
    input.StartDate = ToYearMonthDay(dtp_StartDate->date());
    input.StartTimeText = StartTimeText().toStdString();
    input.EndDateFlag = CB_EndDateFlag->isChecked();
    input.EndDate = ToYearMonthDay(dtp_EndDate->date());
    input.IsUseAlarmSound = chk_IsUseAlarmSound->isChecked();
    input.Interval = sedt_interval->value();
    input.IsOnlyThisDay = cb_OnlyThisDay->isChecked();
    input.IsEveryDay = CB_EveryDay->isChecked();
    input.IsEveryWeek = CB_EveryWeek->isChecked();
    input.IsMonday = CB_Mon->isChecked();
    input.IsTuesday = CB_Tue->isChecked();
    input.IsWednesday = CB_Wed->isChecked();
    input.IsThursday = CB_Thu->isChecked();
    input.IsFriday = CB_Fri->isChecked();
    input.IsSaturday = CB_SAT->isChecked();
    input.IsSunday = CB_SUN->isChecked();
    return input;
}

void ReminderEditorDialog::BitBtn1Click() {
    quillot::ReminderInput input = ReadInput();
    if (const auto message = quillot::CheckReminderInput(input, clock_.Now().date)) {
        quillot::showMessage(MessageKind::Error, QString::fromStdString(*message), this);
        return;
    }

    // A reminder with no repeat kind is a one-day reminder; the box shows it before the
    // write.
    quillot::NormalizeRepeatKind(input);
    if (input.IsOnlyThisDay && !cb_OnlyThisDay->isChecked()) cb_OnlyThisDay->setChecked(true);

    // A new reminder gets its number from the file's sections inside the save, in the
    // same read that writes it. A changed one is found again by its ItemID: alerts may
    // have removed entries while the window was open, so its old place may be stale.
    bool isModify = !itemId_.isEmpty();
    quillot::SaveReminderResult result =
        quillot::SaveReminder(dataFile_, itemTable_, input, itemId_.toStdString());
    if (result.Status.sectionGone) {
        // Released for ever (or deleted elsewhere) while the window was open: making
        // it up again is the user's call, not a silent "修改成功".
        if (quillot::showMessage(
                MessageKind::Question,
                QStringLiteral("这条提醒已被永久解除或删除。要把它作为新提醒重新添加吗？"),
                this) != QMessageBox::Yes)
            return;
        result = quillot::AddReminderAgain(dataFile_, itemTable_, input, itemId_.toStdString());
        isModify = false;
    }
    if (!result.Status) {
        quillot::showMessage(MessageKind::Error,
                             quillot::WriteFailureText(dataFile_, result.Status), this);
        return;
    }

    quillot::showMessage(MessageKind::Information,
                         isModify ? QStringLiteral("修改成功") : QStringLiteral("添加成功"), this);
    accept();
}

void ReminderEditorDialog::BitBtn2Click() {
    reject();
}

}  // namespace quillot
