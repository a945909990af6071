#pragma once

// What the lookup and sync libraries share: loaded by the program at their first use, from
// the file an environment variable names (the tests' build tree), beside the program (a
// build), or from their installed folder relative to the program's.

#include <QFunctionPointer>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

namespace quillot {

QStringList ModuleCandidates(const char* environmentVariable, const char* fileName);

// The functions `symbols` of the first candidate that has them all, kept loaded for the
// rest of the run; none, with what each candidate gave in `missing`, when no candidate
// has them.
std::vector<QFunctionPointer> LoadModule(const QStringList& candidates,
                                         std::initializer_list<const char*> symbols,
                                         QString& missing);

}  // namespace quillot
