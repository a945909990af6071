// lunarcal: the Gregorian calendar with the Chinese lunar calendar, a month or a year, or a
// tab-separated table of days. See core/Lunarcal.h.

#include "core/Lunarcal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"

namespace {

std::optional<std::string_view> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return value;
}

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    const quillot::LunarcalOutput output{
        quillot::UseColour(terminal, Variable("NO_COLOR")),
        quillot::OutputColumns(Variable("COLUMNS"), terminal ? TerminalColumns() : 0)};
    const quillot::Date today = quillot::SystemClock().now().date;
    return quillot::RunLunarcal(args, std::cout, std::cerr, output, today);
}
