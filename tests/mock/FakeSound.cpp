#include "mock/FakeSound.h"

namespace quillot {

void FakeSoundPlayer::Play(const QString& filePath) {
    log_->Played.append(filePath);
    if (!playing_) ++log_->Playing;
    playing_ = true;
}

void FakeSoundPlayer::Stop() {
    if (!playing_) return;
    playing_ = false;
    --log_->Playing;
    ++log_->Stops;
}

SoundPlayerFactory FakeSoundPlayerFactory(std::shared_ptr<FakeSoundLog> log) {
    return [log] { return std::make_unique<FakeSoundPlayer>(log); };
}

}  // namespace quillot
