#pragma once

// The settings window: the scheduled power-off, the eye-rest screen with its picture
// list and music, starting at login, and the calendar sync's account.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/SettingsHost.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QThread;

namespace quillot {

class MaskedTimeEdit;
struct DiscoveryJob;

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // The largest stay time in seconds whose milliseconds still fit a 32-bit int.
    static constexpr int kMaxEyeRestStaySeconds = 2147483;

    explicit SettingsDialog(SettingsHost& host, QWidget* parent = nullptr);
    // A connection test still running is told to stop and waited for.
    ~SettingsDialog() override;

    // Fills the controls from the host's settings, as the main window does before
    // showing the window. Filling the music path is not a change by the user.
    void fillFromHost();

    // A file-open dialog: returns the chosen file's full path, or empty on cancel.
    // `filter` is in Qt's form ("jpg(*.jpg);;bmp(*.bmp)"); the first entry is preselected.
    using FilePicker = std::function<QString(QWidget* parent, const QString& filter)>;
    void setPictureFilePicker(FilePicker picker) { pickPictureFile_ = std::move(picker); }
    void setMusicFilePicker(FilePicker picker) { pickMusicFile_ = std::move(picker); }

    // The list's paths, in order.
    std::vector<std::string> picturePaths() const;
    // The power-off time field's text with its blank positions as blanks (" 9:30").
    QString powerOffTimeText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showScreenSize();
    void addPicture();
    void removeSelectedPicture();
    void clearPictures();
    void moveSelectedPicture(int step);
    void chooseMusic();
    void turnMusicOn();
    // Shows "音乐文件不存在" while the music field names a file that is not there.
    void showMissingMusic();
    void preview();
    void save();
    int selectedRow() const;
    // The sync group: its own part of the window, right of the others.
    void buildSyncGroup();
    // "测试连接": finds the account's calendars on a worker thread.
    void testConnection();
    void showDiscovery(const CalendarDiscovery& found);
    void trustCertificate(bool trusted);
    // "关闭同步": empties the account; OK then turns sync off.
    void clearSync();
    // The account as the fields give it; the password apart.
    quillot::SyncSettings syncSettingsShown() const;

    SettingsHost& host_;
    bool shown_ = false;
    FilePicker pickPictureFile_;
    FilePicker pickMusicFile_;

    quillot::MaskedTimeEdit* powerOffTimeEdit_;
    QCheckBox* powerOffCheck_;
    QListWidget* pictureList_;
    QPushButton* addPictureButton_;
    QPushButton* removePictureButton_;
    QPushButton* clearPicturesButton_;
    QPushButton* moveUpButton_;
    QPushButton* moveDownButton_;
    QSpinBox* eyeRestIntervalSpin_;
    QSpinBox* pictureStaySpin_;
    QCheckBox* musicCheck_;
    QLineEdit* musicPathEdit_;
    QPushButton* chooseMusicButton_;
    QLabel* missingMusicLabel_;
    QCheckBox* randomPictureCheck_;
    QPushButton* previewButton_;
    QCheckBox* eyeRestCheck_;
    QLabel* screenSizeLabel_;
    QCheckBox* startAtLoginCheck_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QMenu* pictureMenu_;

    QLineEdit* syncServerEdit_;
    QLineEdit* syncUserEdit_;
    QLineEdit* syncPasswordEdit_;
    QComboBox* syncCalendarCombo_;
    QPushButton* testConnectionButton_;
    QPushButton* stopSyncButton_;
    QLabel* syncResultLabel_;
    QCheckBox* trustCertificateCheck_;
    // The certificate the account trusts (accepted now or earlier), and the one the
    // server offered at the last test.
    std::string syncCertificate_;
    std::string offeredCertificate_;
    std::shared_ptr<DiscoveryJob> discoveryJob_;
    QThread* discoveryThread_ = nullptr;
    // A test asked for while one ran: it runs once that one has ended.
    bool testAgain_ = false;
};

}  // namespace quillot
