#pragma once

// Switching the machine off at once, ending running programs: the scheduled
// shutdown's last step.

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quillot {

class PowerOff {
public:
    virtual ~PowerOff() = default;
    // Asks the system to power off now. False when the request was refused or
    // could not be made; the caller tries again on its next tick.
    virtual bool PowerOffNow() = 0;
};

// systemd-logind's Manager.PowerOff(false) on the system bus; when logind cannot
// be reached (no system bus, no such service), `systemctl poweroff`.
class LogindPowerOff final : public PowerOff {
public:
    // Runs a program detached; true when it started.
    using ProgramRunner = std::function<bool(const QString& program, const QStringList& arguments)>;

    // Without a connection the system bus is used (DBUS_SYSTEM_BUS_ADDRESS is
    // honoured). Without a runner the fallback is started with QProcess.
    explicit LogindPowerOff(std::optional<QDBusConnection> bus = std::nullopt,
                            ProgramRunner runner = {});

    bool PowerOffNow() override;

    // What the last PowerOffNow did, for tests and the curious.
    enum class Route { None, Logind, LogindRefused, Fallback, FallbackFailed };
    Route LastRoute() const { return lastRoute_; }
    QString LastError() const { return lastError_; }

private:
    std::optional<QDBusConnection> bus_;
    ProgramRunner runner_;
    Route lastRoute_ = Route::None;
    QString lastError_;
};

}  // namespace quillot
