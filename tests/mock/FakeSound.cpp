/*
 * Keeps the shared log in step with each player: playing again while playing adds a path but
 * leaves the count of playing players alone.
 */
#include "mock/FakeSound.h"

namespace quillot {

void FakeSoundPlayer::play(const QString& filePath) {
    log_->played.append(filePath);
    if (!playing_) ++log_->playing;
    playing_ = true;
}

void FakeSoundPlayer::stop() {
    if (!playing_) return;
    playing_ = false;
    --log_->playing;
    ++log_->stops;
}

SoundPlayerFactory FakeSoundPlayerFactory(std::shared_ptr<FakeSoundLog> log) {
    return [log] { return std::make_unique<FakeSoundPlayer>(log); };
}

}  // namespace quillot
