#include "platform/PasswordStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <iterator>
#include <utility>

namespace quillot {

namespace {

const QString kService = QStringLiteral("Quillot");

// The stores QtKeychain reaches on Linux: the Secret Service through libsecret, and KWallet,
// which it prefers on a KDE desktop where kwalletd runs. Asked in this order, and only
// until one answers, since a ping starts a store that D-Bus can start.
struct StoreOnBus {
    const char* name;
    const char* path;
};
constexpr StoreOnBus kStores[] = {
    {"org.freedesktop.secrets", "/org/freedesktop/secrets"},
    {"org.kde.kwalletd5", "/modules/kwalletd5"},
    {"org.kde.kwalletd", "/modules/kwalletd"},
};

// Without a store QtKeychain fails at once but only says "other error"; with a store that
// holds the name and does not answer it waits D-Bus's 25 s per call, twice for a read.
// A ping answers both: every D-Bus library replies to Peer.Ping by itself.
constexpr int kPingTimeoutMs = 5000;

PasswordStore::Result ResultOf(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoError:
            return PasswordStore::Result::Ok;
        case QKeychain::EntryNotFound:
            return PasswordStore::Result::NotFound;
        case QKeychain::NoBackendAvailable:
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return PasswordStore::Result::NoStore;
        default:
            return PasswordStore::Result::Failed;
    }
}

// Jobs and pings answer to a context object of the store: once the store is gone, late
// answers go nowhere. A running job is never deleted (libsecret's callback holds on to
// it); it ends and deletes itself. Answers come on the thread that made the store, so
// that is the thread to call it from.
class DesktopPasswordStore final : public PasswordStore {
public:
    void read(const QString& key, ReadDone done) override {
        whenStoreAnswers([this, key, done = std::move(done)](bool present) {
            if (!present) {
                done(Result::NoStore, QString());
                return;
            }
            auto* job = new QKeychain::ReadPasswordJob(kService);
            start(job, key, [done](QKeychain::Job* finished) {
                const Result result = ResultOf(finished->error());
                done(result, result == Result::Ok
                                 ? static_cast<QKeychain::ReadPasswordJob*>(finished)->textData()
                                 : QString());
            });
        });
    }

    void write(const QString& key, const QString& password, WriteDone done) override {
        whenStoreAnswers([this, key, password, done = std::move(done)](bool present) {
            if (!present) {
                done(Result::NoStore);
                return;
            }
            auto* job = new QKeychain::WritePasswordJob(kService);
            job->setTextData(password);
            start(job, key,
                  [done](QKeychain::Job* finished) { done(ResultOf(finished->error())); });
        });
    }

    void erase(const QString& key, WriteDone done) override {
        whenStoreAnswers([this, key, done = std::move(done)](bool present) {
            if (!present) {
                done(Result::NoStore);
                return;
            }
            start(new QKeychain::DeletePasswordJob(kService), key,
                  [done](QKeychain::Job* finished) { done(ResultOf(finished->error())); });
        });
    }

private:
    template <typename Finished>
    void start(QKeychain::Job* job, const QString& key, Finished finished) {
        job->setKey(key);
        // Where no store answers, QtKeychain could keep the password in a settings file
        // in the clear; that must never happen, whatever its default.
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, &context_, std::move(finished));
        job->start();
    }

    // Calls `next` from the event loop, with whether a store answered on the session bus.
    void whenStoreAnswers(std::function<void(bool)> next) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            QMetaObject::invokeMethod(
                &context_, [next = std::move(next)] { next(false); }, Qt::QueuedConnection);
            return;
        }
        ping(bus, 0, std::move(next));
    }

    void ping(QDBusConnection bus, std::size_t store, std::function<void(bool)> next) {
        if (store == std::size(kStores)) {
            next(false);
            return;
        }
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kStores[store].name), QString::fromLatin1(kStores[store].path),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        // Its finished signal comes from the event loop even when the call failed at once.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPingTimeoutMs), &context_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                         [this, bus, store, next = std::move(next)](QDBusPendingCallWatcher* done) {
                             done->deleteLater();
                             if (done->isError()) {
                                 ping(bus, store + 1, next);
                             } else {
                                 next(true);
                             }
                         });
    }

    QObject context_;
};

}  // namespace

std::unique_ptr<PasswordStore> MakeDesktopPasswordStore() {
    return std::make_unique<DesktopPasswordStore>();
}

}  // namespace quillot
