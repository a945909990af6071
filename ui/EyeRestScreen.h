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
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();
    void doubleClicked();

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
    void setPreview(const std::vector<std::string>& pictures, bool isUseMusic,
                    const QString& musicPath);

    // The saved picture list and music, used when the window is not a preview.
    void setPictures(const std::vector<std::string>& pictures);
    void setMusic(bool isUseMusic, const QString& musicPath);

    // Loads the opening picture of the window's list: a random one or the first. A
    // missing or unreadable file leaves the built-in picture and openingPicturePath empty.
    void showOpeningPicture(bool isRandom);
    // Closes the window `milliseconds` from now; 0 (or less) never closes it.
    void startStayTimer(int milliseconds);
    // The text line "<minutes>分钟时间到,请注意保护视力......"; a preview has none.
    void setEyeSightInfo(int eyeSightMinutes);

    // The list entry the walk starts from; empty when the opening picture was not shown.
    QString openingPicturePath() const { return openingPicturePath_; }
    bool isPreview() const { return isPreview_; }
    // The picture file on screen; empty while the built-in picture shows.
    QString shownPicturePath() const { return shownPicturePath_; }

    // Picks the random opening position among `count` (> 0) pictures; replaceable in tests.
    void setRandomIndex(std::function<int(int count)> randomIndex) {
        randomIndex_ = std::move(randomIndex);
    }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;  // the music starts
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();
    void showNextPicture();
    void stopMusic();
    const std::vector<std::string>& windowList() const;
    bool loadPicture(const QString& path);

    std::function<int(int count)> randomIndex_;
    QString openingPicturePath_;
    int next_ = -1;
    bool isPreview_ = false;
    std::vector<std::string> previewPictures_;
    bool isUseMusicPreview_ = false;
    QString musicPathPreview_;

    std::vector<std::string> pictures_;
    bool isUseMusic_ = false;
    QString musicPath_;

    QString shownPicturePath_;
    quillot::SoundPlayerFactory musicFactory_;
    std::unique_ptr<quillot::SoundPlayer> music_;
    bool musicStarted_ = false;

    EyeRestPicture* picture_;
    QToolButton* nextButton_;
    QToolButton* exitButton_;
    QLabel* infoLabel_;
    QMenu* menu_;
    QTimer* stayTimer_;
};

}  // namespace quillot
