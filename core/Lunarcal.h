#pragma once

// The terminal calendar `lunarcal`: argument handling and output, kept here so that tests
// can run it on string streams. The program itself only gathers what core must not read
// on its own (the clock, whether standard output is a terminal, its width, NO_COLOR).
//
//   lunarcal                    the current month as a Sunday-first grid
//   lunarcal YYYY MM            that month
//   lunarcal YYYY               the whole year, up to three months side by side
//   lunarcal --tsv FROM TO      one tab-separated line per day, FROM and TO (YYYY-MM-DD)
//                               included, after a header line
//   lunarcal --help, --version
//
// The grids fit the terminal's width: months go fewer to a row, then the lunar texts
// shrink to two characters, then to nothing, as the width requires.
// Bad arguments print one line on `err` and give status 2.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateCn.h"

namespace quillot {

inline constexpr int kLunarcalUsageError = 2;

struct LunarcalOutput {
    // ANSI colours in the grids (see UseColour).
    bool colour = false;
    // The terminal's width in columns; 0 when there is no limit (not a terminal).
    int columns = 0;
};

// Colour when standard output is a terminal and NO_COLOR is unset or empty: the NO_COLOR
// convention switches colour off only with a non-empty value. `noColor` is the variable's
// value, std::nullopt when it is not set.
bool UseColour(bool terminal, std::optional<std::string_view> noColor);

// The width to lay out for: COLUMNS when it holds a positive number, else the terminal's
// own width (0 when standard output is not a terminal).
int OutputColumns(std::optional<std::string_view> columnsVariable, int terminalColumns);

// `args` are the arguments after the program name. `today` is the month shown without
// arguments and the day marked in colour. Returns the exit status.
int RunLunarcal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const LunarcalOutput& output, Date today);

// The month grid, as `lunarcal YYYY MM` prints it.
void PrintLunarMonth(std::ostream& out, std::chrono::year year, std::chrono::month month,
                     const LunarcalOutput& output, Date today);

// The year, as `lunarcal YYYY` prints it.
void PrintLunarYear(std::ostream& out, std::chrono::year year, const LunarcalOutput& output,
                    Date today);

// The header line and one line per day from `from` to `to`, both included.
void PrintLunarTsv(std::ostream& out, Date from, Date to);

}  // namespace quillot
