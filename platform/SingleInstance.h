#pragma once

// One running copy per data file. The first start for a System.ini takes a lock file and
// listens on a local socket; a later start for the same file finds the lock held, asks
// the running copy through the socket to show its window, and ends. Both names are
// keyed by the user and the data file's real path, so copies for other files (or other
// users) never meet. A copy that crashed leaves a lock whose process is gone and
// perhaps a socket nobody listens on: neither stops the next start.
//
// Plain POSIX sockets rather than Qt's local sockets: claiming needs no event loop, so
// a second start asks and ends before it has made an application or met the display,
// and the program does not load Qt's network library for it.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <map>

class QSocketNotifier;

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
    // Waits up to `timeoutMs` for a copy that holds the lock but is not answering yet
    // (it is starting), or for one that is ending to let the lock go. Needs no
    // application: a later start asks and ends before it makes one.
    Claim claim(int timeoutMs = 5000);

    // After claim() gave First: answers later starts from this thread's event loop from
    // now on. Until then they wait, connected, for their answer. Needs an application.
    void serve();

    // The same file through any link or relative path gives the same key.
    static QString keyFor(const QString& dataFile);
    QString socketPath() const { return socketPath_; }
    QString lockPath() const { return lock_.fileName(); }

signals:
    // A later start asked for the window.
    void showRequested();

private:
    bool listen();
    void acceptAskers();
    void readAsker(int asker);
    void dropAsker(int asker);

    QString socketPath_;
    QLockFile lock_;
    int listener_ = -1;
    QSocketNotifier* listenerNotifier_ = nullptr;
    // The connected later starts whose request has not come in whole yet.
    struct Asker {
        QSocketNotifier* notifier;
        QByteArray received;
    };
    std::map<int, Asker> askers_;
};

}  // namespace quillot
