/*
 * Finds a shared library at run time and resolves a set of functions from it. ModuleCandidates
 * lists the paths in order of preference, and LoadModule tries them until one file yields every
 * symbol. `missing` is written only when none does.
 */
#include "platform/LoadableModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <algorithm>

namespace quillot {

QStringList ModuleCandidates(const char* environmentVariable, const char* fileName) {
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable(environmentVariable);
    if (!fromEnvironment.isEmpty()) candidates << fromEnvironment;
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(fileName);
    candidates << programFolder + u'/' + name
               << programFolder + QStringLiteral("/" QUILLOT_LOOKUP_MODULE_DIR "/") + name;
    return candidates;
}

std::vector<QFunctionPointer> LoadModule(const QStringList& candidates,
                                         std::initializer_list<const char*> symbols,
                                         QString& missing) {
    QStringList tried;
    for (const QString& path : candidates) {
        QLibrary library(path);
        // Kept loaded for the rest of the run: the functions live in it.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        std::vector<QFunctionPointer> functions;
        // The first resolve() loads the library, and it gives null for a name it cannot find, so
        // the one search for null below covers a failed load too. The pointers keep the order of
        // `symbols`, by which LookupModule.cpp indexes them.
        for (const char* symbol : symbols) functions.push_back(library.resolve(symbol));
        if (std::find(functions.begin(), functions.end(), nullptr) == functions.end()) {
            return functions;
        }
        tried << (library.isLoaded() ? path + QStringLiteral(": not the module")
                                     : library.errorString());
    }
    missing = tried.join(QStringLiteral("; "));
    return {};
}

}  // namespace quillot
