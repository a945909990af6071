#pragma once

// Playing a sound file once: the alert chime and the eye-rest music. The real player
// is a child process; window tests use the fake, so no test plays on a real device.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;

namespace quillot {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing `filePath` once. No sound device, or a file that cannot be
    // played, is not an error the user hears about: the player simply stays quiet.
    virtual void play(const QString& filePath) = 0;
    virtual void stop() = 0;
};

// Makes a fresh player for a window that needs one; the window owns it, and
// destroying the player stops its sound.
using SoundPlayerFactory = std::function<std::unique_ptr<SoundPlayer>()>;

// Plays in a child process, quillot-player, found beside the executable first: the
// media framework is loaded there and given back when the sound ends, instead of
// staying in a program that runs all day. A player that cannot start, a file without
// sound and a missing output device all end in silence.
class MediaSoundPlayer final : public SoundPlayer {
public:
    enum class State { Idle, Loading, Playing, Finished, Rejected };

    // `muted` keeps a test from making any noise while it checks a real file; an
    // empty `program` means the installed player (see playerProgram).
    explicit MediaSoundPlayer(bool muted = false, QString program = {});
    ~MediaSoundPlayer() override;

    // Once, without repeating. Returns at once; the file is opened in the child.
    void play(const QString& filePath) override;
    void stop() override;

    State currentState() const { return state_; }
    // The child's process id while it runs, otherwise 0.
    qint64 processId() const;

    // Beside the executable, else $QUILLOT_PLAYER, else on the PATH.
    static QString playerProgram();

private:
    void childEnded();

    bool muted_;
    QString program_;
    State state_ = State::Idle;
    QProcess* process_ = nullptr;  // let go in Stop, it deletes itself once ended
};

SoundPlayerFactory MediaSoundPlayerFactory();

}  // namespace quillot
