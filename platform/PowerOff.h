#pragma once

// Switching the machine off at once, ending running programs: the scheduled
// shutdown's last step.

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace quillot {

class PowerOff {
public:
    virtual ~PowerOff() = default;
    // Asks the system to power off now. False when the request was refused or
    // could not be made; the caller tries again on its next tick.
    virtual bool powerOffNow() = 0;
};

// systemd-logind's Manager.PowerOff(false) on the system bus, asked without waiting
// for the answer: a slow logind must not hold up the window. Only when logind cannot
// be reached at all (no system bus, no such service) is `systemctl poweroff` run; a
// refusal or no answer in time is left for the next tick, which asks again.
class LogindPowerOff final : public PowerOff {
public:
    // Runs a program detached; true when it started.
    using ProgramRunner = std::function<bool(const QString& program, const QStringList& arguments)>;

    // Without a connection the system bus is used (DBUS_SYSTEM_BUS_ADDRESS is
    // honoured), connected at the first request. Without a runner the fallback is
    // started with QProcess.
    explicit LogindPowerOff(std::optional<QDBusConnection> bus = std::nullopt,
                            ProgramRunner runner = {}, int answerTimeoutMs = 25000);
    ~LogindPowerOff() override;

    // True when a request is on its way to logind (this one or one still unanswered:
    // never more than one at a time) or systemctl was started.
    bool powerOffNow() override;

    // What the last request came to, for tests and the curious.
    enum class Route {
        None,
        Pending,        // asked logind, no answer yet
        Logind,         // logind accepted
        LogindRefused,  // logind said no (no permission, inhibited)
        LogindSilent,   // logind did not answer in time
        Fallback,       // no logind: systemctl started
        FallbackFailed  // no logind, and systemctl did not start
    };
    Route lastRoute() const { return lastRoute_; }
    QString lastError() const { return lastError_; }

private:
    void answered();
    bool fallback();

    std::optional<QDBusConnection> bus_;
    ProgramRunner runner_;
    int answerTimeoutMs_;
    std::unique_ptr<QDBusPendingCallWatcher> pending_;
    Route lastRoute_ = Route::None;
    QString lastError_;
};

}  // namespace quillot
