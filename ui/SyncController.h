#pragma once

// Keeps the data file in step with the user's calendar server: one sync at a time on a
// worker thread, started at start, a few seconds after each local change the server
// should hear of, every interval, and on demand. The sync itself blocks (it waits on
// the network), so the window never runs it; what it changed is handed back to the
// main thread when it ends.

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/CalendarSync.h"
#include "core/Clock.h"
#include "platform/CalDav.h"

class QThread;
class QTimer;

namespace quillot {

class PasswordStore;

// What sync needs from the world; main() passes the sync library and the desktop's
// secret store, tests pass fakes.
struct SyncServices {
    using Discover = std::function<CalendarDiscovery(const CalDavAccount& account,
                                                     const std::function<bool()>& keepGoing)>;
    using OpenCalendar = std::function<std::unique_ptr<CalendarServer>(
        const CalDavAccount& account, const std::string& calendarUrl,
        const std::function<bool()>& keepGoing)>;

    // Both are called on worker threads.
    Discover discover = {};
    OpenCalendar openCalendar = {};
    // Where the password is kept between runs; none: asked at every start.
    PasswordStore* passwordStore = nullptr;
    std::chrono::milliseconds interval = std::chrono::minutes(15);
    // How long after a local change the sync starts: a few edits in a row go in one.
    std::chrono::milliseconds settleDelay = std::chrono::seconds(3);
};

// The name the password is stored under: "user@server".
QString PasswordKey(const SyncSettings& settings);

struct SyncJob;

class SyncController : public QObject {
    Q_OBJECT

public:
    SyncController(std::filesystem::path dataFile, const Clock& clock, std::string timeZone,
                   const SyncServices& services, QObject* parent = nullptr);
    // Stops a running sync and waits for its thread.
    ~SyncController() override;

    // The account syncs from now on (the interval counts from here); settings that are
    // not set up turn sync off. A sync running for another account is asked to stop,
    // and one for the new account follows it.
    void setAccount(const SyncSettings& settings, const QString& password);
    bool isOn() const { return settings_.isSetUp(); }
    const SyncSettings& settings() const { return settings_; }
    const QString& password() const { return password_; }

    // A sync now; while one runs, one more after it.
    void syncNow();
    // Something the server should hear of changed here: a sync once the changes settle.
    void localChange();
    // At exit: the running sync is asked to stop, and its thread joined. Nothing starts
    // after this.
    void stop();
    bool isRunning() const { return thread_ != nullptr; }

    // For tests: the timers behind the interval and the settle delay.
    QTimer* intervalTimer() const { return intervalTimer_; }
    QTimer* settleTimer() const { return settleTimer_; }

signals:
    void syncStarted();
    // On the main thread, once the worker has ended; not after stop().
    void syncFinished(const quillot::SyncOutcome& outcome);

private:
    void start();
    void finish();

    std::filesystem::path dataFile_;
    const Clock& clock_;
    std::string timeZone_;
    SyncServices::OpenCalendar openCalendar_;
    SyncSettings settings_;
    QString password_;
    QTimer* intervalTimer_;
    QTimer* settleTimer_;
    std::shared_ptr<SyncJob> job_;
    QThread* thread_ = nullptr;
    bool another_ = false;
    bool stopped_ = false;
};

}  // namespace quillot
