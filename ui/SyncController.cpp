#include "ui/SyncController.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <utility>

namespace quillot {

// Shared by the controller and its worker: the controller may ask it to stop.
struct SyncJob {
    std::atomic<bool> keepGoing = true;
    SyncOutcome outcome;
};

QString PasswordKey(const SyncSettings& settings) {
    return QString::fromStdString(settings.User) + QLatin1Char('@') +
           QString::fromStdString(settings.Server);
}

SyncController::SyncController(std::filesystem::path dataFile, const Clock& clock,
                               std::string timeZone, const SyncServices& services, QObject* parent)
    : QObject(parent),
      dataFile_(std::move(dataFile)),
      clock_(clock),
      timeZone_(std::move(timeZone)),
      openCalendar_(services.openCalendar),
      intervalTimer_(new QTimer(this)),
      settleTimer_(new QTimer(this)) {
    intervalTimer_->setObjectName(QStringLiteral("syncIntervalTimer"));
    intervalTimer_->setInterval(services.interval);
    // A quarter of an hour need not be kept to the millisecond: the system may join
    // this wake-up with others.
    intervalTimer_->setTimerType(Qt::VeryCoarseTimer);
    settleTimer_->setObjectName(QStringLiteral("syncSettleTimer"));
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(services.settleDelay);
    connect(intervalTimer_, &QTimer::timeout, this, &SyncController::syncNow);
    connect(settleTimer_, &QTimer::timeout, this, &SyncController::syncNow);
}

SyncController::~SyncController() {
    stop();
}

void SyncController::setAccount(const SyncSettings& settings, const QString& password) {
    const bool changed = settings != settings_ || password != password_;
    settings_ = settings;
    password_ = password;
    if (!isOn()) {
        intervalTimer_->stop();
        settleTimer_->stop();
        another_ = false;
        if (job_) job_->keepGoing = false;
        return;
    }
    if (!stopped_) intervalTimer_->start();
    if (changed && job_) {
        // It works for the old account: it ends at its next request, and the new one
        // starts after it.
        job_->keepGoing = false;
        another_ = true;
    }
}

void SyncController::syncNow() {
    if (!isOn() || stopped_) return;
    if (thread_ != nullptr) {
        another_ = true;
        return;
    }
    start();
}

void SyncController::localChange() {
    if (!isOn() || stopped_) return;
    settleTimer_->start();
}

void SyncController::start() {
    settleTimer_->stop();
    // The interval counts from the last sync, whatever started it.
    intervalTimer_->start();
    job_ = std::make_shared<SyncJob>();
    const CalDavAccount account{settings_.Server, settings_.User, password_.toStdString(),
                                settings_.Certificate};
    thread_ =
        QThread::create([job = job_, open = openCalendar_, account, calendar = settings_.Calendar,
                         data = dataFile_, now = clock_.now(), zone = timeZone_] {
            const std::function<bool()> keepGoing = [&job] { return job->keepGoing.load(); };
            std::unique_ptr<CalendarServer> server;
            if (open) server = open(account, calendar, keepGoing);
            if (!server) {
                job->outcome.Error.kind = RemoteError::Kind::Refused;
                job->outcome.Error.detail = "the sync library could not be loaded";
                return;
            }
            job->outcome = SyncCalendar(data, *server, now, zone, keepGoing);
        });
    thread_->setParent(this);
    connect(thread_, &QThread::finished, this, &SyncController::finish);
    emit syncStarted();
    thread_->start();
}

void SyncController::finish() {
    std::exchange(thread_, nullptr)->deleteLater();
    const std::shared_ptr<SyncJob> job = std::exchange(job_, nullptr);
    if (stopped_) return;
    emit syncFinished(job->outcome);
    if (std::exchange(another_, false)) syncNow();
}

void SyncController::stop() {
    stopped_ = true;
    intervalTimer_->stop();
    settleTimer_->stop();
    if (thread_ == nullptr) return;
    // The sync ends at its next question; the request in flight is the most it waits for.
    job_->keepGoing = false;
    disconnect(thread_, &QThread::finished, this, &SyncController::finish);
    thread_->wait();
    delete std::exchange(thread_, nullptr);
    job_.reset();
}

}  // namespace quillot
