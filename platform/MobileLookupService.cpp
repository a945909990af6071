#include "platform/MobileLookupService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/LookupModule.h"

namespace quillot {

namespace {

// Threads of lookups still running, given-up ones included. Never destroyed: a
// thread the program does not wait for at its end may still leave the set then.
struct FetchThreads {
    std::mutex mutex;
    std::set<QThread*> running;
};

FetchThreads& Fetches() {
    static auto* fetches = new FetchThreads;
    return *fetches;
}

// As the program ends, every lookup is asked to stop: its fetch ends with its
// thread's event loop, and a parse of its page is given up at once (see
// HtmlDocument), so the wait is short. One that does not end in time is left to
// end with the process; it touches nothing the program's end destroys.
void EndFetchThreadsAtExit() {
    constexpr int kWaitMs = 2000;
    std::set<QThread*> running;
    {
        std::lock_guard lock(Fetches().mutex);
        running = Fetches().running;
    }
    for (QThread* thread : running) {
        thread->requestInterruption();
        thread->quit();
    }
    QDeadlineTimer deadline(kWaitMs);
    for (QThread* thread : running) {
        if (!thread->wait(deadline)) qWarning("A mobile lookup did not end with the program");
    }
}

// Carries the fetch's result from the lookup's thread, where it lives, to the service:
// a queued signal, which is dropped safely when the service is gone by then.
class FetchRelay : public QObject {
    Q_OBJECT

signals:
    void done(const QString& problem, const quillot::MobileLookupFields& fields);
};

}  // namespace

MobileLookupAddress MobileLookupAddress::parse(const QString& text) {
    MobileLookupAddress address;
    address.text = text;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return address;
    address.state = State::Malformed;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        address.error = QStringLiteral("不是有效的网址");
    } else if (!IsWebScheme(url.scheme())) {
        address.error = QStringLiteral("须以 http:// 或 https:// 开头");
    } else if (!url.userInfo().isEmpty()) {
        address.error = QStringLiteral("不能含用户名或密码");
    } else if (url.hasFragment()) {
        address.error = QStringLiteral("不能含 #");
    } else if (!url.path().isEmpty() && url.path() != u"/" &&
               url.path().compare(QLatin1StringView(kMobileLookupPath), Qt::CaseInsensitive) != 0) {
        address.error = QStringLiteral("路径只能是 %1").arg(QLatin1StringView(kMobileLookupPath));
    } else if (url.hasQuery() &&
               url.path().compare(QLatin1StringView(kMobileLookupPath), Qt::CaseInsensitive) != 0) {
        address.error = QStringLiteral("不能含查询参数");
    } else {
        address.state = State::Valid;
        address.base.setScheme(url.scheme().toLower());
        address.base.setHost(url.host());
        address.base.setPort(url.port());
    }
    return address;
}

MobileLookupAddress ReadMobileLookupAddress(const std::filesystem::path& dataFile) {
    return MobileLookupAddress::parse(QString::fromStdString(
        IniFile(dataFile).readString(kMobileLookupSection, kMobileLookupBaseKey, "")));
}

IoStatus WriteMobileLookupAddress(const std::filesystem::path& dataFile, const QString& text) {
    const MobileLookupAddress address = MobileLookupAddress::parse(text);
    if (address.state != MobileLookupAddress::State::Valid) {
        return IoStatus::failure("not a lookup service address: " + text.toStdString());
    }
    return IniFile(dataFile).writeString(kMobileLookupSection, kMobileLookupBaseKey,
                                         address.base.toString().toStdString());
}

QString TrimMobileNumber(const QString& typed) {
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && typed.at(begin).unicode() <= 0x20) ++begin;
    while (end > begin && typed.at(end - 1).unicode() <= 0x20) --end;
    return typed.mid(begin, end - begin);
}

QUrl MobileLookupUrl(const QUrl& base, const QString& number) {
    QUrl url = base;
    url.setPath(QString::fromLatin1(kMobileLookupPath));
    url.setQuery(QString::fromLatin1(kMobileLookupKey) + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(number)),
                 QUrl::StrictMode);
    return url;
}

MobileLookupService::MobileLookupService(MobileLookupAddress address, QObject* parent)
    : QObject(parent), address_(std::move(address)) {
    static std::once_flag waitAtExit;
    std::call_once(waitAtExit, [] { qAddPostRoutine(EndFetchThreadsAtExit); });
    timeLimitTimer_.setSingleShot(true);
    connect(&timeLimitTimer_, &QTimer::timeout, this, [this] {
        abandonFetch();
        finishOnline(number_,
                     QStringLiteral("超过 %1 秒未完成")
                         .arg(std::chrono::duration<double>(limits_.timeLimit).count()),
                     std::nullopt);
    });
}

MobileLookupService::~MobileLookupService() {
    abandonFetch();
}

int MobileLookupService::runningFetches() {
    std::lock_guard lock(Fetches().mutex);
    return static_cast<int>(Fetches().running.size());
}

void MobileLookupService::lookUp(const QString& typed) {
    if (running_) return;
    running_ = true;
    number_ = TrimMobileNumber(typed);
    if (address_.state != MobileLookupAddress::State::Valid) {
        // Answered on the next pass of the event loop, as an online one would be.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::optional<MobileLookupFields> offline =
                    LookUpMobileOfflineOnDemand(number_);
                MobileLookupResult result;
                result.source = MobileLookupResult::Source::Offline;
                result.outcome = offline ? MobileLookupResult::Outcome::Answered
                                         : MobileLookupResult::Outcome::NumberRefused;
                if (offline) result.fields = *offline;
                running_ = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
        return;
    }

    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("mobile lookup"));
    auto* relay = new FetchRelay;
    relay->moveToThread(thread);
    {
        std::lock_guard lock(Fetches().mutex);
        Fetches().running.insert(thread);
    }
    // The fetch is made on the lookup's thread, where the module is loaded at the
    // first lookup, and ends with that thread as a child of the relay.
    connect(thread, &QThread::started, relay,
            [relay, thread, url = MobileLookupUrl(address_.base, number_), limits = limits_] {
                QObject* fetch = StartMobileLookupFetch(
                    url, limits, [relay](const QString& problem, const MobileLookupFields& fields) {
                        emit relay->done(problem, fields);
                    });
                if (fetch == nullptr) {
                    emit relay->done(QStringLiteral("无法载入查询模块"), {});
                    thread->quit();
                    return;
                }
                fetch->setParent(relay);
            });
    const quint64 lookup = ++lookupsStarted_;
    connect(relay, &FetchRelay::done, this,
            [this, lookup](const QString& problem, const MobileLookupFields& fields) {
                // An answer posted just before the lookup was given up comes too late.
                if (lookup != lookupsStarted_ || !fetchThread_) return;
                timeLimitTimer_.stop();
                fetchThread_.clear();
                finishOnline(number_, problem,
                             problem.isEmpty() ? std::optional(fields) : std::nullopt);
            });
    // Runs on the lookup's thread as it ends; the fetch is deleted there too.
    connect(thread, &QThread::finished, relay, &QObject::deleteLater, Qt::DirectConnection);
    connect(
        thread, &QThread::finished, thread,
        [thread] {
            std::lock_guard lock(Fetches().mutex);
            Fetches().running.erase(thread);
        },
        Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    fetchThread_ = thread;
    timeLimitTimer_.start(limits_.timeLimit);
    thread->start();
}

void MobileLookupService::abandonFetch() {
    timeLimitTimer_.stop();
    if (QThread* thread = fetchThread_.data()) {
        // The fetch is left to end on its own thread, which destroys its socket
        // there; a parse of its page stops at the request. Whatever it still
        // delivers is ignored.
        thread->requestInterruption();
        thread->quit();
    }
    fetchThread_.clear();
}

void MobileLookupService::finishOnline(const QString& number, const QString& problem,
                                       const std::optional<MobileLookupFields>& online) {
    MobileLookupResult result;
    if (online) {
        result.source = MobileLookupResult::Source::Online;
        result.outcome = online->mobile.trimmed().isEmpty()
                             ? MobileLookupResult::Outcome::NumberRefused
                             : MobileLookupResult::Outcome::Answered;
        result.fields = *online;
    } else {
        result.serviceProblem = problem;
        if (const std::optional<MobileLookupFields> offline = LookUpMobileOfflineOnDemand(number)) {
            result.outcome = MobileLookupResult::Outcome::Answered;
            result.fields = *offline;
        } else {
            result.outcome = MobileLookupResult::Outcome::ServiceFailed;
        }
    }
    running_ = false;
    emit finished(result);
}

}  // namespace quillot

#include "MobileLookupService.moc"
