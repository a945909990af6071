#pragma once

// The eye-rest screen: a picture over the whole primary screen, a line of text, the
// buttons "下一张" and "退出", background music, and a timer that closes it.

#include <QDialog>
#include <QLabel>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Sound.h"

class QAction;
class QMenu;
class QTimer;
class QToolButton;

namespace quillot {

// The picture filling the window: stretched to the window without keeping its
// proportions. A click steps on, a double click closes.
class EyeRestPicture : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;
    std::function<void()> OnDoubleClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool afterDoubleClick_ = false;
};

class EyeRestScreen : public QDialog {
    Q_OBJECT

public:
    // `musicFactory` makes the player of the background music; empty: the real one.
    // The window has no parent on purpose: it is a top-level window of its own.
    explicit EyeRestScreen(quillot::SoundPlayerFactory musicFactory = {});
    ~EyeRestScreen() override;

    // Makes the window a preview with the settings window's unsaved list and music.
    void SetInitPreivew(const std::vector<std::string>& aPreviewScenePaths,
                        bool aIsUseMusic_Preview, const QString& aMusicPath_Preview);

    // The saved picture list and music, used when the window is not a preview.
    void SetScenePaths(const std::vector<std::string>& scenePaths);
    void SetMusic(bool isUseMusic, const QString& musicPath);

    // Loads the opening picture of the window's list: a random one or the first. A
    // missing or unreadable file leaves the built-in picture and IniScenePath empty.
    void ShowOpeningPicture(bool isSceneRandom);
    // Closes the window `milliseconds` from now; 0 (or less) never closes it.
    void StartStayTimer(int milliseconds);
    // The text line "<minutes>分钟时间到,请注意保护视力......"; a preview has none.
    void SetEyeSightInfo(int eyeSightMinutes);

    QString IniScenePath() const { return iniScenePath_; }
    bool IsPreview() const { return isPreview_; }
    // The picture file on screen; empty while the built-in picture shows.
    QString ShownPicturePath() const { return shownPicturePath_; }

    // Picks the random opening position among `count` (> 0) pictures; replaceable in tests.
    std::function<int(int count)> RandomIndex;

    void btn_nextClick();
    void btn_exitClick();
    void N1Click() { btn_exitClick(); }
    void N2Click() { btn_nextClick(); }
    void Image1Click() { btn_nextClick(); }
    void Image1DblClick() { btn_exitClick(); }
    void Timer1Timer();

    void done(int result) override;

    EyeRestPicture* Image1;
    QToolButton* btn_next;
    QToolButton* btn_exit;
    QLabel* Lab_Info;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N2;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* event) override;  // FormShow: the music starts
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void PlaceControls();
    void StopMusic();
    const std::vector<std::string>& WindowList() const;
    bool LoadPicture(const QString& path);

    QString iniScenePath_;
    int next_ = -1;
    bool isPreview_ = false;
    std::vector<std::string> previewScenePaths_;
    bool isUseMusicPreview_ = false;
    QString musicPathPreview_;

    std::vector<std::string> scenePaths_;
    bool isUseMusic_ = false;
    QString musicPath_;

    QString shownPicturePath_;
    quillot::SoundPlayerFactory musicFactory_;
    std::unique_ptr<quillot::SoundPlayer> music_;
    bool musicStarted_ = false;
};

}  // namespace quillot
