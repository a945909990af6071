#pragma once

// Opening web and mail addresses and starting the desktop's small tools.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quillot {

class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens a web or mailto: address in the user's programs; false when nothing took it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts the first program of `candidates` that is found on PATH, detached;
    // false when none is found or it could not start.
    virtual bool startProgram(const QStringList& candidates) = 0;
};

class SystemDesktop final : public Desktop {
public:
    bool openUrl(const QUrl& url) override;
    bool startProgram(const QStringList& candidates) override;
};

// The desktop's text editor and calculator, most common first.
QStringList TextEditorPrograms();
QStringList CalculatorPrograms();

}  // namespace quillot
