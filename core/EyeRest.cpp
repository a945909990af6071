/*
 * Holds the decisions behind the eye-rest screen as functions without state of their own. What
 * lasts from call to call is the caller's `next` counter, which NextEyeRestPicture both reads and
 * updates.
 */
#include "core/EyeRest.h"

namespace quillot {

bool IsEyeRestDue(bool isEyeRestOn, std::chrono::sys_seconds lastEyeRestTime, int eyeSightMinutes,
                  std::chrono::sys_seconds now) {
    if (!isEyeRestOn) return false;
    return now - lastEyeRestTime > std::chrono::minutes(eyeSightMinutes);
}

std::optional<std::size_t> NextEyeRestPicture(const std::vector<std::string>& paths,
                                              std::string_view openingPicture, int& next) {
    const std::size_t count = paths.size();
    if (count == 0) return std::nullopt;
    // A negative counter marks the first request; from here on it holds the position shown last.
    if (next < 0) {
        std::size_t position = 0;
        for (std::size_t i = 0; i < count && !openingPicture.empty(); ++i) {
            if (paths[i] == openingPicture) {
                // Wraps at the end: after the last of three pictures comes (2 + 1) % 3 = 0.
                position = (i + 1) % count;
                break;
            }
        }
        next = static_cast<int>(position);
        return position;
    }
    // Keep the counter small so that it can never overflow, whatever the clicks.
    next = static_cast<int>((static_cast<std::size_t>(next) + 1) % count);
    return static_cast<std::size_t>(next);
}

bool HasPictureExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    // Only the last path part counts, so the dot in "a.jpg/photo" is not taken for an extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot);
    return extension == ".jpg" || extension == ".bmp";
}

// Cross-multiplying avoids rounding: 1920x1080 and 1280x720 both give 1382400.
bool HasScreenProportions(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight) {
    // 64-bit products: a huge picture cannot overflow the comparison.
    return static_cast<long long>(screenWidth) * pictureHeight ==
           static_cast<long long>(screenHeight) * pictureWidth;
}

}  // namespace quillot
