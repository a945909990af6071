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
    bool openUrl(const QUrl& url) override {
        openedUrls.append(url);
        return true;
    }
    bool startProgram(const QStringList& candidates) override {
        startedPrograms.append(candidates.join(QLatin1Char('|')));
        return true;
    }
    QList<QUrl> openedUrls;
    QStringList startedPrograms;
};

}  // namespace quillot
