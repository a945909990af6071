#pragma once

// The terminal calendar `lunarcal`: argument handling and output, kept here so that tests
// can run it on string streams. The program itself only gathers what core must not read
// on its own (the clock, whether standard output is a terminal, NO_COLOR).
//
//   lunarcal                    the current month as a Sunday-first grid
//   lunarcal YYYY MM            that month
//   lunarcal --tsv FROM TO      one tab-separated line per day, FROM and TO (YYYY-MM-DD)
//                               included, after a header line
//   lunarcal --help             usage
//
// Bad arguments print one line on `err` and give status 2.

#include <ostream>
#include <string>
#include <vector>

#include "core/DateCn.h"

namespace quillot {

inline constexpr int kLunarcalUsageError = 2;

// `args` are the arguments after the program name. `colour` asks for ANSI colours in the
// grid (the caller decides: a terminal, and NO_COLOR not set). `today` is the month shown
// without arguments and the day marked in colour. Returns the exit status.
int RunLunarcal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool colour, Date today);

// The month grid, as `lunarcal YYYY MM` prints it.
void PrintLunarMonth(std::ostream& out, std::chrono::year year, std::chrono::month month,
                     bool colour, Date today);

// The header line and one line per day from `from` to `to`, both included.
void PrintLunarTsv(std::ostream& out, Date from, Date to);

}  // namespace quillot
