#pragma once

// One running copy per data file. The first start for a System.ini holds, for its whole
// life, a lock on "<name>.running" beside the data file, writes there the socket it
// listens on, and keeps that socket in a folder only the user can enter; a later start
// for the same file finds the lock held, reads where to ask, makes sure that what
// answers is the user's own process, asks the running copy to show its window, and
// ends. As the lock lies on the data file's own folder, every way to the file (another
// runtime folder, a bind mount, a linked folder) meets it. Only where that folder can
// hold no lock file does a lock in the private folder, keyed by the file's real path,
// stand in for it. A copy that crashed leaves a lock nobody holds and perhaps a socket
// nobody listens on: neither stops the next start.
//
// Plain POSIX sockets rather than Qt's local sockets: claiming needs no event loop, so
// a second start asks and ends before it has made an application or met the display,
// and the program does not load Qt's network library for it.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>

class QSocketNotifier;

namespace quillot {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `runtimeDirectory` empty: $XDG_RUNTIME_DIR when it is an absolute folder, else the
    // temporary folder. The private folder is "quillot-<uid>" in it.
    explicit SingleInstance(const QString& dataFile, QString runtimeDirectory = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        // This process runs the program: it holds the lock and listens.
        First,
        // Another copy runs for the file and has been asked to show its window.
        AskedRunningCopy,
        // Another copy holds the lock but did not answer in time, or gave no way to
        // reach it.
        NoAnswer,
        // What stands where the running copy should answer belongs to another user.
        NotOurs,
    };
    // Waits up to `timeoutMs` for a copy that holds the lock but is not answering yet
    // (it is starting), or for one that is ending to let the lock go. Needs no
    // application: a later start asks and ends before it makes one.
    Claim claim(int timeoutMs = 5000);
    // After NoAnswer or NotOurs, why; after First, why later starts cannot reach this
    // copy, if they cannot. Empty otherwise. In English, for the standard error.
    QString problem() const { return problem_; }

    // After claim() gave First: answers later starts from this thread's event loop from
    // now on. Until then they wait, connected, for their answer. Needs an application.
    void serve();

    // The same file through any link or relative path gives the same key.
    static QString keyFor(const QString& dataFile);
    QString socketPath() const { return socketPath_; }
    // The lock beside the data file.
    QString lockPath() const { return lockPath_; }

signals:
    // A later start asked for the window.
    void showRequested();

private:
    bool takeLock();
    bool listen();
    void acceptAskers();
    void readAsker(int asker);
    void dropAsker(int asker);
    void updateAccepting();

    QString key_;
    QString runtimeDirectory_;
    QString lockPath_;
    // The private folder once claim() has found or made it; empty when neither could be.
    QString folder_;
    bool folderIsOwnTemporary_ = false;
    QString socketPath_;
    QString problem_;
    int lock_ = -1;
    // The lock is the one beside the data file (not the private folder's).
    bool lockBesideData_ = false;
    int listener_ = -1;
    QSocketNotifier* listenerNotifier_ = nullptr;
    // Accepting pauses for a while when the process has no descriptor left.
    bool backingOff_ = false;
    // The connected later starts whose request has not come in whole yet.
    struct Asker {
        QSocketNotifier* notifier;
        QByteArray received;
        quint64 serial;
    };
    std::map<int, Asker> askers_;
    quint64 askerSerial_ = 0;
};

}  // namespace quillot
