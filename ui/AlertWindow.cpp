#include "ui/AlertWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <climits>

#include "core/Alert.h"
#include "ui/Appearance.h"
#include "ui/Controls.h"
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

AlertWindow::AlertWindow(std::filesystem::path dataFile, ReminderTable& table,
                         std::vector<std::string>& deleteQueue, const Clock& clock,
                         QString soundFile, SoundPlayerFactory soundFactory)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      dataFile_(std::move(dataFile)),
      reminders_(table),
      deleteQueue_(deleteQueue),
      clock_(clock),
      soundFile_(std::move(soundFile)),
      soundFactory_(std::move(soundFactory)) {
    setWindowTitle(QStringLiteral("提醒"));
    // Keys typed in the window in use must not land here (Enter would snooze unseen):
    // the alert shows on top and takes the focus only when clicked.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowIcon(ProgramIcon());
    FixSize(this, kDesignedClientSize);

    headlineLabel_ = new QLabel(QStringLiteral("任务时间已到。。。"), this);
    headlineLabel_->setObjectName(QStringLiteral("headlineLabel"));
    Place(headlineLabel_, QRect(5, 6, 208, 19));
    QFont titleFont = headlineLabel_->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    headlineLabel_->setFont(titleFont);
    QPalette red = headlineLabel_->palette();
    red.setColor(QPalette::WindowText, ReadableOn(Qt::red, red.color(QPalette::Window)));
    headlineLabel_->setPalette(red);

    bellLabel_ = new QLabel(this);
    bellLabel_->setObjectName(QStringLiteral("bellLabel"));
    // Above the group's frame, not on its top line: grown with a larger font, a shared
    // line would become two.
    Place(bellLabel_, QRect(241, 0, 36, 32));
    bellLabel_->setPixmap(BellPicture(36, 32));

    reminderGroup_ = new QGroupBox(QStringLiteral("事件"), this);
    reminderGroup_->setObjectName(QStringLiteral("reminderGroup"));
    Place(reminderGroup_, QRect(2, 32, 284, 129));
    topicLabel_ = MakeLabel(QStringLiteral("主题"), 8, 15, reminderGroup_);
    topicLabel_->setObjectName(QStringLiteral("topicLabel"));
    topicEdit_ = new QLineEdit(reminderGroup_);
    topicEdit_->setObjectName(QStringLiteral("topicEdit"));
    Place(topicEdit_, QRect(45, 13, 234, 21));
    topicEdit_->setReadOnly(true);
    MakeReadOnlyFace(topicEdit_);
    contentLabel_ = MakeLabel(QStringLiteral("描述"), 8, 33, reminderGroup_);
    contentLabel_->setObjectName(QStringLiteral("contentLabel"));
    contentEdit_ = new QPlainTextEdit(reminderGroup_);
    contentEdit_->setObjectName(QStringLiteral("contentEdit"));
    Place(contentEdit_, QRect(8, 49, 271, 77));
    contentEdit_->setReadOnly(true);
    contentEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MakeReadOnlyFace(contentEdit_);

    decisionGroup_ = new QGroupBox(QStringLiteral("操作"), this);
    decisionGroup_->setObjectName(QStringLiteral("decisionGroup"));
    Place(decisionGroup_, QRect(2, 162, 284, 61));
    snoozeSpin_ = new QSpinBox(decisionGroup_);
    snoozeSpin_->setObjectName(QStringLiteral("snoozeSpin"));
    Place(snoozeSpin_, QRect(16, 14, 81, 22));
    snoozeSpin_->setRange(INT_MIN, INT_MAX);
    snoozeLabel_ = MakeLabel(QStringLiteral("分钟后再提醒"), 105, 17, decisionGroup_);
    snoozeLabel_->setObjectName(QStringLiteral("snoozeLabel"));
    releaseCheck_ = new QCheckBox(QStringLiteral("解除"), decisionGroup_);
    releaseCheck_->setObjectName(QStringLiteral("releaseCheck"));
    releaseCheck_->adjustSize();
    Place(releaseCheck_, QPoint(16, 39));
    releaseKindCombo_ = new QComboBox(decisionGroup_);
    releaseKindCombo_->setObjectName(QStringLiteral("releaseKindCombo"));
    Place(releaseKindCombo_, QRect(103, 37, 135, 21));
    releaseKindCombo_->addItems({QStringLiteral("仅今日解除"), QStringLiteral("永久解除")});
    releaseKindCombo_->setCurrentIndex(0);

    okButton_ = new QPushButton(QStringLiteral("确定"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    Place(okButton_, QRect(115, 224, 64, 29));
    okButton_->setDefault(true);

    openingTimer_ = new QTimer(this);
    openingTimer_->setObjectName(QStringLiteral("openingTimer"));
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
}

AlertWindow::~AlertWindow() {
    qApp->removeEventFilter(this);
}

void AlertWindow::setReminder(const Reminder& reminder) {
    // A one-day reminder can only be released for ever.
    releaseKindCombo_->setVisible(!reminder.IsOnlyThisDay);
    setReminderId(ToQString(reminder.Id));
    ShowStoredText(topicEdit_, ToQString(reminder.Topic));
    contentEdit_->setPlainText(ToQString(reminder.Content));
    snoozeSpin_->setValue(reminder.LastInterval);
}

QMargins AlertWindow::decorationMargins() const {
    // The window system's word on the frame: the widget's frame geometry lags behind it
    // while the window changes size.
    if (const QWindow* handle = windowHandle(); handle != nullptr) {
        const QMargins margins = handle->frameMargins();
        return {std::max(margins.left(), 0), std::max(margins.top(), 0),
                std::max(margins.right(), 0), std::max(margins.bottom(), 0)};
    }
    return {};
}

QSize AlertWindow::clientSize() const {
    return Scaled(kDesignedClientSize, LayoutScale(font()));
}

void AlertWindow::computeEndPlace() {
    // The lower right corner of the primary screen's work area, 2 px from its right edge
    // and 1 to 5 px above its bottom: where a rise in 5-px steps from below the screen
    // stops first.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const QRect work = screen->availableGeometry();
    const QMargins margins = decorationMargins();
    const QSize outer(clientSize().width() + margins.left() + margins.right(),
                      clientSize().height() + margins.top() + margins.bottom());
    const int limit = work.y() + work.height() - 1;
    int top = area.y() + area.height() + outer.height() + 2;
    while (top + outer.height() > limit) top -= 5;
    endFrame_ = QRect(QPoint(work.x() + work.width() - outer.width() - 2, top), outer);
}

void AlertWindow::showRevealedPart() {
    // A window manager keeps windows on the screen, so the window does not travel up
    // from below it: it grows upwards from the bottom edge of its end place, its top
    // part showing first, as if it rose out of the work area's bottom.
    QMargins margins = decorationMargins();
    const int decoration = margins.top() + margins.bottom();
    const int clientHeight = std::clamp(revealed_ - decoration, 1, clientSize().height());
    // Until the window manager has framed the window its frame is not known: room is
    // left for a bottom border, so that no step's frame reaches below the work area.
    if (margins.isNull() && clientHeight < clientSize().height())
        margins.setBottom(kUnknownBottomBorder);
    // One request for place and size, so that no step shows below the end place.
    setGeometry(endFrame_.left() + margins.left(),
                endFrame_.bottom() + 1 - clientHeight - margins.bottom(), clientSize().width(),
                clientHeight);
}

bool AlertWindow::isSliding() const {
    return slideTimer_->isActive();
}

void AlertWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Shown as a sliver at the bottom of the work area until the slide starts.
        setMinimumHeight(1);
        computeEndPlace();
        revealed_ = 0;
        showRevealedPart();
        openingTimer_->start();
        // Modal windows opened before or after this one must not block it.
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, &AlertWindow::followModalWindows);
    }
}

bool AlertWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched != this &&
        watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal())
            QTimer::singleShot(0, this, &AlertWindow::followModalWindows);
    }
    return QDialog::eventFilter(watched, event);
}

void AlertWindow::followModalWindows() {
    // Qt blocks every window but the top modal one and the windows that belong to it.
    // The alert is not modal, so that the window in use keeps the keyboard, yet it must
    // take a click while a message box or the eye-rest preview is open over every
    // window: it is tied to the top modal window inside Qt. The window manager is not told, as the
    // window is mapped already: for it the alert stays a window of its own.
    QWindow* handle = windowHandle();
    if (handle == nullptr) return;
    QWindow* modal = QGuiApplication::modalWindow();
    // The alert's own message box may block it; tying the alert to it would make a loop.
    if (modal != nullptr && handle->isAncestorOf(modal, QWindow::IncludeTransients)) return;
    handle->setTransientParent(modal);
}

void AlertWindow::playChimeAndSlide() {
    openingTimer_->stop();
    const auto index = FindReminder(reminders_, reminderId_.toStdString());
    const bool wantsSound = index && reminders_[*index].IsUseAlarmSound;
    if (wantsSound && QFileInfo::exists(soundFile_) && soundFactory_) {
        chime_ = soundFactory_();
        chime_->play(soundFile_);
    }
    slideIn();
}

void AlertWindow::slideIn() {
    // The frame is known by now: place the end with the window manager's decoration.
    computeEndPlace();
    slideStep();
    if (revealed_ < endFrame_.height()) slideTimer_->start();
}

void AlertWindow::slideStep() {
    revealed_ += 5;
    if (revealed_ < endFrame_.height()) {
        showRevealedPart();
        return;
    }
    slideTimer_->stop();
    revealed_ = endFrame_.height();
    showRevealedPart();
    setFixedSize(clientSize());
    // A window manager draws a fixed-size window with another frame (no resize handle)
    // and may shift it meanwhile: the corner is placed again for the frame it has now,
    // when it moves or, at the latest, shortly after.
    settleUntil_.start();
    for (const int delay : {100, 400}) QTimer::singleShot(delay, this, &AlertWindow::settle);
    if (closeAfterSlide_) accept();
}

void AlertWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (settleUntil_.isValid() && !settleUntil_.hasExpired(500)) settle();
}

void AlertWindow::settle() {
    if (!isVisible() || isSliding()) return;
    computeEndPlace();
    // By the frame's corner: after the size limits changed, a window manager takes a
    // client position as the frame's.
    if (frameGeometry().topLeft() != endFrame_.topLeft()) move(endFrame_.topLeft());
}

void AlertWindow::recordDecision() {
    if (decisionRecorded_) return;
    const AlertDecision decision =
        DecideAlert(releaseCheck_->isChecked(), !releaseKindCombo_->isHidden(),
                    releaseKindCombo_->currentIndex());
    const int minutes =
        SnoozeMinutesFromText(editedSnoozeText_.value_or(snoozeSpin_->cleanText()).toStdString());
    // The decision holds for this run even when the file cannot take it, so the alert
    // does not come back every tick; the user hears once that it was not saved.
    const IoStatus status = ApplyAlertDecision(dataFile_, reminders_, reminderId_.toStdString(),
                                               decision, minutes, clock_.now(), deleteQueue_);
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
    if (chime_) chime_->stop();
    chime_.reset();
    QDialog::done(result);
}

}  // namespace quillot
