#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace quillot {

std::jthread ReadFontConfigurationAhead() {
    try {
        // Qt's first font lookup then finds fontconfig set up: FcInit is done once per
        // process, whichever thread asks first.
        return std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {
        return {};  // no thread to be had: Qt asks as before
    }
}

}  // namespace quillot
