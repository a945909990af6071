#pragma once

// The eye-rest screen's background music: a SoundPlayer that plays a file only once
// Qt Multimedia has opened it and found sound in it. A picture renamed .mp3 opens
// "fine" and plays nothing; here it is passed over without a word.

#include <QObject>
#include <QString>
#include <memory>

#include "platform/Sound.h"

class QAudioOutput;
class QMediaPlayer;

namespace quillot {

class MusicPlayer final : public SoundPlayer {
public:
    enum class State { Idle, Loading, Playing, Finished, Rejected };

    // `muted` keeps a test from making any noise while it checks a real file.
    explicit MusicPlayer(bool muted = false);
    ~MusicPlayer() override;

    // Once, without repeating. Returns at once; the file is opened in the background.
    void Play(const QString& filePath) override;
    void Stop() override;

    State CurrentState() const { return state_; }

private:
    void OnStatus();
    void Reject();

    bool muted_;
    State state_ = State::Idle;
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QObject> connections_;  // cut when the player goes
};

SoundPlayerFactory MusicPlayerFactory();

}  // namespace quillot
