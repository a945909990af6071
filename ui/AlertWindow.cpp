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
    setWindowIcon(ProgramIcon());
    setFixedSize(290, 255);

    Label4 = new QLabel(QStringLiteral("任务时间已到。。。"), this);
    Label4->setGeometry(5, 6, 208, 19);
    QFont titleFont = Label4->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    Label4->setFont(titleFont);
    QPalette red = Label4->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label4->setPalette(red);

    Image1 = new QLabel(this);
    Image1->setGeometry(241, 1, 36, 32);
    Image1->setPixmap(BellPicture(36, 32));

    GroupBox1 = new QGroupBox(QStringLiteral("事件"), this);
    GroupBox1->setGeometry(2, 32, 284, 129);
    Label1 = new QLabel(QStringLiteral("主题"), GroupBox1);
    Label1->move(8, 15);
    edt_Topic = new QLineEdit(GroupBox1);
    edt_Topic->setGeometry(45, 13, 234, 21);
    edt_Topic->setReadOnly(true);
    MakeReadOnlyFace(edt_Topic);
    Label2 = new QLabel(QStringLiteral("描述"), GroupBox1);
    Label2->move(8, 33);
    mm_Content = new QPlainTextEdit(GroupBox1);
    mm_Content->setGeometry(8, 49, 271, 77);
    mm_Content->setReadOnly(true);
    mm_Content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MakeReadOnlyFace(mm_Content);

    GroupBox2 = new QGroupBox(QStringLiteral("操作"), this);
    GroupBox2->setGeometry(2, 162, 284, 61);
    sedt_Interval = new QSpinBox(GroupBox2);
    sedt_Interval->setGeometry(16, 14, 81, 22);
    sedt_Interval->setRange(INT_MIN, INT_MAX);
    Label3 = new QLabel(QStringLiteral("分钟后再提醒"), GroupBox2);
    Label3->move(105, 17);
    chk_release = new QCheckBox(QStringLiteral("解除"), GroupBox2);
    chk_release->move(16, 39);
    CB_type = new QComboBox(GroupBox2);
    CB_type->setGeometry(103, 37, 135, 21);
    CB_type->addItems({QStringLiteral("仅今日解除"), QStringLiteral("永久解除")});
    CB_type->setCurrentIndex(0);

    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setGeometry(115, 224, 64, 29);
    btn_ok->setDefault(true);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(5);
    slideTimer_ = new QTimer(this);
    slideTimer_->setInterval(3);

    connect(Timer1, &QTimer::timeout, this, &AlertWindow::Timer1Timer);
    connect(slideTimer_, &QTimer::timeout, this, &AlertWindow::SlideStep);
    connect(btn_ok, &QPushButton::clicked, this, &AlertWindow::btn_okClick);
    connect(CB_type, &QComboBox::activated, this, &AlertWindow::CB_typeChange);
    // What the user typed counts, an emptied field as 0 minutes: the spin box would
    // put its old value back when it loses the focus, before OK is handled.
    connect(sedt_Interval->findChild<QLineEdit*>(), &QLineEdit::textEdited, this,
            [this](const QString& text) { editedSnoozeText_ = text; });
    connect(sedt_Interval, &QSpinBox::editingFinished, this, [this] {
        if (editedSnoozeText_)
            sedt_Interval->setValue(SnoozeMinutesFromText(editedSnoozeText_->toStdString()));
    });

    FormCreate();
}

AlertWindow::~AlertWindow() = default;

void AlertWindow::FormCreate() {
    // Below the screen, so that the first frame shown is out of sight.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    move(area.right() - width(), area.bottom() + 1 + height());
}

bool AlertWindow::IsSliding() const {
    return slideTimer_->isActive();
}

void AlertWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        Timer1->start();
    }
}

void AlertWindow::Timer1Timer() {
    Timer1->stop();
    const auto index = FindItem(itemTable_, itemId_.toStdString());
    const bool wantsSound = index && itemTable_[*index].IsUseAlarmSound;
    if (wantsSound && QFileInfo::exists(soundFile_) && soundFactory_) {
        MediaPlayer1 = soundFactory_();
        MediaPlayer1->Play(soundFile_);
    }
    SlideIn();
}

void AlertWindow::SlideIn() {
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

void AlertWindow::SlideStep() {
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

void AlertWindow::btn_okClick() {
    if (decisionRecorded_) return;
    const AlertDecision decision =
        DecideAlert(chk_release->isChecked(), !CB_type->isHidden(), CB_type->currentIndex());
    const int minutes =
        SnoozeMinutesFromText(editedSnoozeText_.value_or(sedt_Interval->cleanText()).toStdString());
    // The decision holds for this run even when the file cannot take it, so the alert
    // does not come back every tick; the user hears once that it was not saved.
    const IoStatus status = ApplyAlertDecision(dataFile_, itemTable_, itemId_.toStdString(),
                                               decision, minutes, clock_.Now(), deleteItems_);
    if (!status)
        showMessage(MessageKind::Error,
                    WriteFailureText(dataFile_, status, DataFileAction::AlertDecision), this);
    decisionRecorded_ = true;
    // An OK during the slide is recorded at once; the window goes when it has arrived.
    if (IsSliding() || Timer1->isActive()) {
        closeAfterSlide_ = true;
        return;
    }
    accept();
}

void AlertWindow::CB_typeChange() {
    chk_release->setChecked(true);
}

void AlertWindow::done(int result) {
    Timer1->stop();
    slideTimer_->stop();
    if (MediaPlayer1) MediaPlayer1->Stop();
    MediaPlayer1.reset();
    QDialog::done(result);
}

}  // namespace quillot
