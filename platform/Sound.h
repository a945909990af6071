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

// Records what would have been played; shared by every player a factory makes.
struct FakeSoundLog {
    QStringList Played;  // file paths, in order
    int Stops = 0;       // Stop() calls and destroyed players that were playing
    int Playing = 0;     // players currently playing
};

class FakeSoundPlayer final : public SoundPlayer {
public:
    explicit FakeSoundPlayer(std::shared_ptr<FakeSoundLog> log) : log_(std::move(log)) {}
    ~FakeSoundPlayer() override { Stop(); }
    void Play(const QString& filePath) override;
    void Stop() override;

private:
    std::shared_ptr<FakeSoundLog> log_;
    bool playing_ = false;
};

SoundPlayerFactory FakeSoundPlayerFactory(std::shared_ptr<FakeSoundLog> log);

}  // namespace quillot
