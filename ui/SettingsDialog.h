#pragma once

// The settings window: the scheduled power-off, the eye-rest screen with its picture
// list and music, and starting at login.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/SettingsHost.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;

namespace quillot {

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // The largest stay time in seconds whose milliseconds still fit a 32-bit int.
    static constexpr int kMaxSceneStaySeconds = 2147483;

    explicit SettingsDialog(SettingsHost& host, QWidget* parent = nullptr);

    // Fills the controls from the host's settings, as the main window does before
    // showing the window. Filling the music path is not a change by the user.
    void FillFromHost();

    // A file-open dialog: returns the chosen file's full path, or empty on cancel.
    // `filter` is in Qt's form ("jpg(*.jpg);;bmp(*.bmp)"); the first entry is preselected.
    using FilePicker = std::function<QString(QWidget* parent, const QString& filter)>;
    FilePicker OpenDialog1;  // pictures
    FilePicker OpenDialog2;  // music

    // The list's paths, in order.
    std::vector<std::string> PicturePaths() const;
    // The time field's text with its blank positions as blanks (" 9:30").
    QString TimeText() const;

    void btn_addClick();
    void btn_deleteClick();
    void btn_ClearClick();
    void btn_upClick();
    void btn_downClick();
    void N5Click() { btn_addClick(); }
    void N1Click() { btn_deleteClick(); }
    void N2Click() { btn_ClearClick(); }
    void N3Click() { btn_upClick(); }
    void N4Click() { btn_downClick(); }
    void Button1Click();
    void Button2Click();
    void btn_okClick();
    void BitBtn2Click();

    QGroupBox* GroupBox1;
    quillot::MaskedTimeEdit* medt_time;
    QCheckBox* chk_IsUse;
    QGroupBox* GroupBox2;
    QGroupBox* GB_PicList;
    QLabel* Lab_Sceen;
    QListWidget* LB_PicList;
    QPushButton* btn_add;
    QPushButton* btn_delete;
    QPushButton* btn_Clear;
    QPushButton* btn_up;
    QPushButton* btn_down;
    QSpinBox* sedt_EysSightTime;
    QSpinBox* sedt_SceneStayTime;
    QCheckBox* chk_IsUseMusic;
    QLineEdit* edt_MusicPath;
    QPushButton* Button1;
    QCheckBox* chk_Random;
    QPushButton* Button2;
    QCheckBox* chk_IsUseScene;
    QCheckBox* chk_AutoRun;
    QPushButton* btn_ok;
    QPushButton* BitBtn2;
    QMenu* PopupMenu1;
    QAction* N5;
    QAction* N1;
    QAction* N2;
    QAction* N3;
    QAction* N4;

protected:
    void showEvent(QShowEvent* event) override;  // FormShow

private:
    void FormCreate();
    void FormShow();
    void edt_MusicPathChange();
    int SelectedRow() const;
    void MoveSelected(int step);

    SettingsHost& host_;
    bool shown_ = false;
};

}  // namespace quillot
