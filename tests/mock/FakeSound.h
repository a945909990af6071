#pragma once

// A sound player that records what it would have played, so no test plays on a real device.

#include <QStringList>
#include <memory>

#include "platform/Sound.h"

namespace quillot {

// Records what would have been played; shared by every player a factory makes.
struct FakeSoundLog {
    QStringList played;  // file paths, in order
    int stops = 0;       // stop() calls and destroyed players that were playing
    int playing = 0;     // players currently playing
};

class FakeSoundPlayer final : public SoundPlayer {
public:
    explicit FakeSoundPlayer(std::shared_ptr<FakeSoundLog> log) : log_(std::move(log)) {}
    ~FakeSoundPlayer() override { stop(); }
    void play(const QString& filePath) override;
    void stop() override;

private:
    std::shared_ptr<FakeSoundLog> log_;
    bool playing_ = false;
};

SoundPlayerFactory FakeSoundPlayerFactory(std::shared_ptr<FakeSoundLog> log);

}  // namespace quillot
