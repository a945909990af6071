#pragma once

// Records the addresses and programs that would have been opened; no test opens a browser.

#include <QList>
#include <QStringList>
#include <QUrl>

#include "platform/Desktop.h"

namespace quillot {

// Records what would have been opened; for tests.
class FakeDesktop final : public Desktop {
public:
    bool OpenUrl(const QUrl& url) override {
        OpenedUrls.append(url);
        return true;
    }
    bool StartProgram(const QStringList& candidates) override {
        StartedPrograms.append(candidates.join(QLatin1Char('|')));
        return true;
    }
    QList<QUrl> OpenedUrls;
    QStringList StartedPrograms;
};

}  // namespace quillot
