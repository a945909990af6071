#pragma once

// When the eye-rest screen opens, which picture "下一张" shows, and which pictures the
// settings window takes into the list.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillot {

// True when the screen is on and strictly more than `eyeSightMinutes` have passed
// since `lastEyeRestTime` (moments on a continuous timeline, so across midnight and
// days alike).
bool IsEyeRestDue(bool isEyeRestOn, std::chrono::sys_seconds lastEyeRestTime, int eyeSightMinutes,
                  std::chrono::sys_seconds now);

// The picture walk of "下一张". `next` is the window's FNext (-1 before the first
// request). Returns the list position to show, or nothing for an empty list.
// The first request goes on after `openingPicture` (the picture shown at opening,
// exact comparison) or starts at 0 when it is not in the list.
std::optional<std::size_t> NextEyeRestPicture(const std::vector<std::string>& paths,
                                              std::string_view openingPicture, int& next);

// The text of the file name from its last "." on is ".jpg" or ".bmp", compared with
// its case: photo.JPG is refused, as the Windows program refused it.
bool HasPictureExtension(std::string_view path);

// Whether a picture has the screen's proportions, in whole numbers and exactly:
// screen width × picture height equals screen height × picture width.
bool HasScreenProportions(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight);

}  // namespace quillot
