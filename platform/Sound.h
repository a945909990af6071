#pragma once

// Playing a sound file once: the alert chime and the eye-rest music. The real player
// goes through Qt Multimedia; tests use the fake, so no test plays on a real device.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QMediaPlayer;
class QAudioOutput;

namespace quillot {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing `filePath` once. No sound device, or a file that cannot be
    // played, is not an error the user hears about: the player simply stays quiet.
    virtual void Play(const QString& filePath) = 0;
    virtual void Stop() = 0;
};

// Makes a fresh player for a window that needs one; the window owns it, and
// destroying the player stops its sound.
using SoundPlayerFactory = std::function<std::unique_ptr<SoundPlayer>()>;

class MediaSoundPlayer final : public SoundPlayer {
public:
    MediaSoundPlayer();
    ~MediaSoundPlayer() override;
    void Play(const QString& filePath) override;
    void Stop() override;

private:
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
};

SoundPlayerFactory MediaSoundPlayerFactory();

}  // namespace quillot
