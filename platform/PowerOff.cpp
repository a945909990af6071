#include "platform/PowerOff.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QProcess>

namespace quillot {

namespace {

constexpr int kLogindTimeoutMs = 5000;

// Errors that mean nobody answered for logind, as opposed to logind saying no.
bool MeansUnreachable(QDBusError::ErrorType type) {
    switch (type) {
        case QDBusError::ServiceUnknown:
        case QDBusError::NoServer:
        case QDBusError::Disconnected:
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownMethod:
            return true;
        default:
            return false;
    }
}

}  // namespace

LogindPowerOff::LogindPowerOff(std::optional<QDBusConnection> bus, ProgramRunner runner)
    : bus_(std::move(bus)), runner_(std::move(runner)) {
    if (!runner_) {
        runner_ = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

bool LogindPowerOff::PowerOffNow() {
    const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::systemBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
        // Not interactive: a timer is asking, nobody is there to answer a password prompt.
        call << false;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kLogindTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            lastRoute_ = Route::Logind;
            lastError_.clear();
            return true;
        }
        const QDBusError error(reply);
        lastError_ = error.name() + QStringLiteral(": ") + error.message();
        if (!MeansUnreachable(error.type())) {
            // logind is there and refused (no permission, inhibited): systemctl would
            // ask the same logind and be refused the same way.
            lastRoute_ = Route::LogindRefused;
            return false;
        }
    } else {
        lastError_ = bus.lastError().message();
    }
    const bool started = runner_(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
    lastRoute_ = started ? Route::Fallback : Route::FallbackFailed;
    return started;
}

}  // namespace quillot
