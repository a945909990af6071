#include "platform/PowerOff.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QProcess>

namespace quillot {

namespace {

// Nobody there to ask, as opposed to logind saying no or being slow to answer: only
// then may systemctl try, which would otherwise ask the same logind again.
bool MeansNoLogind(QDBusError::ErrorType type) {
    switch (type) {
        case QDBusError::ServiceUnknown:
        case QDBusError::NoServer:
        case QDBusError::Disconnected:
            return true;
        default:
            return false;
    }
}

bool MeansNoAnswer(QDBusError::ErrorType type) {
    return type == QDBusError::NoReply || type == QDBusError::Timeout ||
           type == QDBusError::TimedOut;
}

}  // namespace

LogindPowerOff::LogindPowerOff(std::optional<QDBusConnection> bus, ProgramRunner runner,
                               int answerTimeoutMs)
    : bus_(std::move(bus)), runner_(std::move(runner)), answerTimeoutMs_(answerTimeoutMs) {
    if (!runner_) {
        runner_ = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

LogindPowerOff::~LogindPowerOff() = default;

bool LogindPowerOff::powerOffNow() {
    if (pending_) return true;
    // Connected here rather than at start: most days nothing is switched off.
    if (!bus_) bus_ = QDBusConnection::systemBus();
    if (!bus_->isConnected()) {
        lastError_ = bus_->lastError().message();
        return fallback();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // Not interactive: a timer is asking, nobody is there to answer a password prompt.
    call << false;
    pending_ = std::make_unique<QDBusPendingCallWatcher>(bus_->asyncCall(call, answerTimeoutMs_));
    QObject::connect(pending_.get(), &QDBusPendingCallWatcher::finished, pending_.get(),
                     [this] { answered(); });
    lastRoute_ = Route::Pending;
    return true;
}

void LogindPowerOff::answered() {
    const QDBusPendingCall answer = *pending_;
    // Not deleted from inside its own signal.
    pending_.release()->deleteLater();
    if (!answer.isError()) {
        lastRoute_ = Route::Logind;
        lastError_.clear();
        return;
    }
    const QDBusError error = answer.error();
    lastError_ = error.name() + QStringLiteral(": ") + error.message();
    if (MeansNoLogind(error.type())) {
        fallback();
    } else {
        lastRoute_ = MeansNoAnswer(error.type()) ? Route::LogindSilent : Route::LogindRefused;
    }
}

bool LogindPowerOff::fallback() {
    const bool started = runner_(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
    lastRoute_ = started ? Route::Fallback : Route::FallbackFailed;
    return started;
}

}  // namespace quillot
