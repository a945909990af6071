// lunarcal: a month of the Gregorian calendar with the Chinese lunar calendar, or a
// tab-separated table of days. See core/Lunarcal.h.

#include "core/Lunarcal.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/Clock.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const bool colour = isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr;
    const quillot::Date today = quillot::SystemClock().Now().date;
    return quillot::RunLunarcal(args, std::cout, std::cerr, colour, today);
}
