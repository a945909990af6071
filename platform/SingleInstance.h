#pragma once

// One running copy per data file. The first start for a System.ini takes a lock file and
// listens on a local socket; a later start for the same file finds the lock held, asks
// the running copy through the socket to show its window, and ends. Both names are
// keyed by the user and the data file's real path, so copies for other files (or other
// users) never meet. A copy that crashed leaves a lock whose process is gone and
// perhaps a socket nobody listens on: neither stops the next start.

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

namespace quillot {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `runtimeDirectory` empty: $XDG_RUNTIME_DIR when it is an absolute folder, else the
    // temporary folder.
    explicit SingleInstance(const QString& dataFile, QString runtimeDirectory = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        // This process runs the program: it holds the lock and listens.
        First,
        // Another copy runs for the file and has been asked to show its window.
        AskedRunningCopy,
        // Another copy holds the lock but did not answer in time.
        NoAnswer,
    };
    // Waits up to `timeoutMs` for a copy that holds the lock but is not listening yet
    // (it is starting), or for one that is ending to let the lock go.
    Claim claim(int timeoutMs = 5000);

    // The same file through any link or relative path gives the same key.
    static QString KeyFor(const QString& dataFile);
    QString socketPath() const { return socketPath_; }
    QString lockPath() const { return lock_.fileName(); }

signals:
    // A later start asked for the window.
    void showRequested();

private:
    bool listen();

    QString socketPath_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace quillot
