#pragma once

// The settings window: the scheduled power-off, the eye-rest screen with its picture
// list and music, and starting at login.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "ui/SettingsHost.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;

namespace quillot {

class MaskedTimeEdit;

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // The largest stay time in seconds whose milliseconds still fit a 32-bit int.
    static constexpr int kMaxEyeRestStaySeconds = 2147483;

    explicit SettingsDialog(SettingsHost& host, QWidget* parent = nullptr);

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
};

}  // namespace quillot
