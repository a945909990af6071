#pragma once

// The alert window: tells the user that a reminder is due and records the decision
// (snooze, release for today, release for ever).

#include <QDialog>
#include <QElapsedTimer>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/ReminderTable.h"
#include "platform/Sound.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quillot {

class AlertWindow : public QDialog {
    Q_OBJECT

public:
    // `table` and `deleteQueue` belong to the main window; the alert only works on
    // them while it is open. `soundFile` is the chime beside the executable. The
    // window has no owner, so that it shows while the main window is in the tray.
    AlertWindow(std::filesystem::path dataFile, quillot::ReminderTable& table,
                std::vector<std::string>& deleteQueue, const quillot::Clock& clock,
                QString soundFile, quillot::SoundPlayerFactory soundFactory);
    ~AlertWindow() override;

    QString reminderId() const { return reminderId_; }
    void setReminderId(const QString& reminderId) { reminderId_ = reminderId; }

    // True while the window is still moving into its corner.
    bool isSliding() const;

    // Fills the window from the reminder at `index` of the table.
    void setReminder(const quillot::Reminder& reminder);

    void done(int result) override;

public slots:
    // The OK button: records the decision in the table and System.ini.
    void recordDecision();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // At the default font; a larger one grows the window.
    static constexpr QSize kDesignedClientSize{290, 255};
    static constexpr int kUnknownBottomBorder = 8;

    void playChimeAndSlide();
    // Choosing how to release ticks "解除".
    void releaseKindChosen();
    QMargins decorationMargins() const;
    QSize clientSize() const;
    void computeEndPlace();
    void showRevealedPart();
    void slideIn();
    void slideStep();
    void settle();
    void followModalWindows();

    std::filesystem::path dataFile_;
    quillot::ReminderTable& reminders_;
    std::vector<std::string>& deleteQueue_;
    const quillot::Clock& clock_;
    QString soundFile_;
    quillot::SoundPlayerFactory soundFactory_;
    std::unique_ptr<quillot::SoundPlayer> chime_;

    QLabel* headlineLabel_ = nullptr;
    QLabel* bellLabel_ = nullptr;
    QGroupBox* reminderGroup_ = nullptr;
    QLabel* topicLabel_ = nullptr;
    QLineEdit* topicEdit_ = nullptr;
    QLabel* contentLabel_ = nullptr;
    QPlainTextEdit* contentEdit_ = nullptr;
    QGroupBox* decisionGroup_ = nullptr;
    QSpinBox* snoozeSpin_ = nullptr;
    QLabel* snoozeLabel_ = nullptr;
    QCheckBox* releaseCheck_ = nullptr;
    QComboBox* releaseKindCombo_ = nullptr;
    QPushButton* okButton_ = nullptr;
    // Fires once, 5 ms after the window is shown: sound, then the slide.
    QTimer* openingTimer_ = nullptr;

    QString reminderId_;
    // The snooze field's text as the user last typed it, if he did.
    std::optional<QString> editedSnoozeText_;

    // The slide reveals 5 px more of the window every 3 ms while the event loop keeps
    // running.
    QTimer* slideTimer_;
    QRect endFrame_;             // the frame's place when the slide is over
    int revealed_ = 0;           // how much of the frame's height shows
    QElapsedTimer settleUntil_;  // since the slide ended
    bool decisionRecorded_ = false;
    bool closeAfterSlide_ = false;
    bool shownOnce_ = false;
};

}  // namespace quillot
