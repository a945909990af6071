#include "ui/AlertWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <climits>

#include "core/Alert.h"
#include "ui/MessageBox.h"
#include "ui/Pictures.h"

namespace quillot {

namespace {

void MakeReadOnlyFace(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    widget->setPalette(palette);
}

}  // namespace

AlertWindow::AlertWindow(std::filesystem::path dataFile, ItemTable& table,
                         std::vector<std::string>& deleteItems, const Clock& clock,
                         QString soundFile, SoundPlayerFactory soundFactory)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      dataFile_(std::move(dataFile)),
      itemTable_(table),
      deleteItems_(deleteItems),
      clock_(clock),
      soundFile_(std::move(soundFile)),
      soundFactory_(std::move(soundFactory)) {
    setWindowTitle(QStringLiteral("提醒"));
    // Keys typed in the window in use must not land here (Enter would snooze unseen):
    // the alert shows on top and takes the focus only when clicked.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowIcon(ProgramIcon());
    setFixedSize(290, 255);

    headlineLabel_ = new QLabel(QStringLiteral("任务时间已到。。。"), this);
    headlineLabel_->setGeometry(5, 6, 208, 19);
    QFont titleFont = headlineLabel_->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    headlineLabel_->setFont(titleFont);
    QPalette red = headlineLabel_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    headlineLabel_->setPalette(red);

    bellLabel_ = new QLabel(this);
    bellLabel_->setGeometry(241, 1, 36, 32);
    bellLabel_->setPixmap(BellPicture(36, 32));

    reminderGroup_ = new QGroupBox(QStringLiteral("事件"), this);
    reminderGroup_->setGeometry(2, 32, 284, 129);
    topicLabel_ = new QLabel(QStringLiteral("主题"), reminderGroup_);
    topicLabel_->move(8, 15);
    topicLabel_->adjustSize();
    topicEdit_ = new QLineEdit(reminderGroup_);
    topicEdit_->setGeometry(45, 13, 234, 21);
    topicEdit_->setReadOnly(true);
    MakeReadOnlyFace(topicEdit_);
    contentLabel_ = new QLabel(QStringLiteral("描述"), reminderGroup_);
    contentLabel_->move(8, 33);
    contentLabel_->adjustSize();
    contentEdit_ = new QPlainTextEdit(reminderGroup_);
    contentEdit_->setGeometry(8, 49, 271, 77);
    contentEdit_->setReadOnly(true);
    contentEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MakeReadOnlyFace(contentEdit_);

    decisionGroup_ = new QGroupBox(QStringLiteral("操作"), this);
    decisionGroup_->setGeometry(2, 162, 284, 61);
    snoozeSpin_ = new QSpinBox(decisionGroup_);
    snoozeSpin_->setGeometry(16, 14, 81, 22);
    snoozeSpin_->setRange(INT_MIN, INT_MAX);
    snoozeLabel_ = new QLabel(QStringLiteral("分钟后再提醒"), decisionGroup_);
    snoozeLabel_->move(105, 17);
    snoozeLabel_->adjustSize();
    releaseCheck_ = new QCheckBox(QStringLiteral("解除"), decisionGroup_);
    releaseCheck_->move(16, 39);
    releaseCheck_->adjustSize();
    releaseKindCombo_ = new QComboBox(decisionGroup_);
    releaseKindCombo_->setGeometry(103, 37, 135, 21);
    releaseKindCombo_->addItems({QStringLiteral("仅今日解除"), QStringLiteral("永久解除")});
    releaseKindCombo_->setCurrentIndex(0);

    okButton_ = new QPushButton(QStringLiteral("确定"), this);
    okButton_->setGeometry(115, 224, 64, 29);
    okButton_->setDefault(true);

    openingTimer_ = new QTimer(this);
    openingTimer_->setSingleShot(true);
    openingTimer_->setInterval(5);
    slideTimer_ = new QTimer(this);
    slideTimer_->setInterval(3);

    connect(openingTimer_, &QTimer::timeout, this, &AlertWindow::playChimeAndSlide);
    connect(slideTimer_, &QTimer::timeout, this, &AlertWindow::slideStep);
    connect(okButton_, &QPushButton::clicked, this, &AlertWindow::recordDecision);
    connect(releaseKindCombo_, &QComboBox::activated, this, &AlertWindow::releaseKindChosen);
    // What the user typed counts, an emptied field as 0 minutes: the spin box would
    // put its old value back when it loses the focus, before OK is handled.
    connect(snoozeSpin_->findChild<QLineEdit*>(), &QLineEdit::textEdited, this,
            [this](const QString& text) { editedSnoozeText_ = text; });
    connect(snoozeSpin_, &QSpinBox::editingFinished, this, [this] {
        if (editedSnoozeText_)
            snoozeSpin_->setValue(SnoozeMinutesFromText(editedSnoozeText_->toStdString()));
    });

    const std::initializer_list<std::pair<QObject*, const char*>> names{
        {headlineLabel_, "headlineLabel"}, {bellLabel_, "bellLabel"},
        {reminderGroup_, "reminderGroup"}, {topicLabel_, "topicLabel"},
        {topicEdit_, "topicEdit"},         {contentLabel_, "contentLabel"},
        {contentEdit_, "contentEdit"},     {decisionGroup_, "decisionGroup"},
        {snoozeSpin_, "snoozeSpin"},       {snoozeLabel_, "snoozeLabel"},
        {releaseCheck_, "releaseCheck"},   {releaseKindCombo_, "releaseKindCombo"},
        {okButton_, "okButton"},           {openingTimer_, "openingTimer"},
    };
    for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
    placeBelowScreen();
}

AlertWindow::~AlertWindow() = default;

void AlertWindow::setReminder(const Reminder& item) {
    // A one-day reminder can only be released for ever.
    releaseKindCombo_->setVisible(!item.IsOnlyThisDay);
    setItemId(QString::fromStdString(item.ItemID));
    topicEdit_->setText(QString::fromStdString(item.Topic));
    contentEdit_->setPlainText(QString::fromStdString(item.Content));
    snoozeSpin_->setValue(item.LastInterval);
}

void AlertWindow::placeBelowScreen() {
    // Below the screen, so that the first frame shown is out of sight.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    move(area.right() - width(), area.bottom() + 1 + height());
}

bool AlertWindow::isSliding() const {
    return slideTimer_->isActive();
}

void AlertWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        openingTimer_->start();
    }
}

void AlertWindow::playChimeAndSlide() {
    openingTimer_->stop();
    const auto index = FindItem(itemTable_, itemId_.toStdString());
    const bool wantsSound = index && itemTable_[*index].IsUseAlarmSound;
    if (wantsSound && QFileInfo::exists(soundFile_) && soundFactory_) {
        chime_ = soundFactory_();
        chime_->Play(soundFile_);
    }
    slideIn();
}

void AlertWindow::slideIn() {
    // Into the lower right corner of the primary screen's work area, from below the
    // screen, stopping 1 to 5 px above the bottom of the work area.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const QRect work = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    slideLimit_ = work.y() + work.height() - 1;
    move(work.x() + work.width() - outer.width() - 2,
         area.y() + area.height() + outer.height() + 2);
    if (frameGeometry().top() + outer.height() > slideLimit_) {
        slideTimer_->start();
    } else if (closeAfterSlide_) {
        accept();
    }
}

void AlertWindow::slideStep() {
    const QRect frame = frameGeometry();
    if (frame.top() + frame.height() <= slideLimit_) {
        slideTimer_->stop();
        if (closeAfterSlide_) accept();
        return;
    }
    move(frame.left(), frame.top() - 5);
    if (frame.top() - 5 + frame.height() <= slideLimit_) {
        slideTimer_->stop();
        if (closeAfterSlide_) accept();
    }
}

void AlertWindow::recordDecision() {
    if (decisionRecorded_) return;
    const AlertDecision decision =
        DecideAlert(releaseCheck_->isChecked(), !releaseKindCombo_->isHidden(), releaseKindCombo_->currentIndex());
    const int minutes =
        SnoozeMinutesFromText(editedSnoozeText_.value_or(snoozeSpin_->cleanText()).toStdString());
    // The decision holds for this run even when the file cannot take it, so the alert
    // does not come back every tick; the user hears once that it was not saved.
    const IoStatus status = ApplyAlertDecision(dataFile_, itemTable_, itemId_.toStdString(),
                                               decision, minutes, clock_.Now(), deleteItems_);
    if (!status)
        showMessage(MessageKind::Error,
                    WriteFailureText(dataFile_, status, DataFileAction::AlertDecision), this);
    decisionRecorded_ = true;
    // An OK during the slide is recorded at once; the window goes when it has arrived.
    if (isSliding() || openingTimer_->isActive()) {
        closeAfterSlide_ = true;
        return;
    }
    accept();
}

void AlertWindow::releaseKindChosen() {
    releaseCheck_->setChecked(true);
}

void AlertWindow::done(int result) {
    openingTimer_->stop();
    slideTimer_->stop();
    if (chime_) chime_->Stop();
    chime_.reset();
    QDialog::done(result);
}

}  // namespace quillot
