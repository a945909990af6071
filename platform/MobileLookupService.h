#pragma once

// Looks a mobile number up: asks the attribution service named in System.ini
// when there is one, and answers from the offline data when there is none or
// when the service fails. The fetch runs on a thread of its own for each
// lookup, bounded in time, bytes, header sizes, redirects and what the HTML
// parser is given, so that no server can freeze the program, fill its memory or
// hold up a later lookup.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <filesystem>

#include "core/IniFile.h"
#include "platform/MobileLookupFetch.h"
#include "platform/OfflineMobileLookup.h"

class QThread;

namespace quillot {

// Where the service's base address lives in System.ini. Not a reminder section.
inline constexpr char kMobileLookupSection[] = "MobileLookup";
inline constexpr char kMobileLookupBaseKey[] = "BaseAddress";
inline constexpr char kMobileLookupPath[] = "/baidu.aspx";
inline constexpr char kMobileLookupKey[] = "m";

// The service's address as the setting gives it.
struct MobileLookupAddress {
    enum class State { NotSet, Valid, Malformed };
    State state = State::NotSet;
    QUrl base;      // scheme://host[:port] when valid
    QString text;   // the setting as written
    QString error;  // why it is malformed, in the user's language

    // An http or https address with a host and an optional port, with nothing
    // after it but "/" or the lookup page's own path and query (so the full
    // lookup address "http://host/baidu.aspx?m=" is accepted too).
    static MobileLookupAddress parse(const QString& text);
};

MobileLookupAddress ReadMobileLookupAddress(const std::filesystem::path& dataFile);
// Refuses (and leaves the file alone) unless `text` parses as valid.
[[nodiscard]] IoStatus WriteMobileLookupAddress(const std::filesystem::path& dataFile,
                                                const QString& text);

// The number as typed, without the blanks and control characters around it.
QString TrimMobileNumber(const QString& typed);
// base + "/baidu.aspx?m=" + the number percent-encoded, so that no character of
// it can add a key, end the query or start a fragment.
QUrl MobileLookupUrl(const QUrl& base, const QString& number);
struct MobileLookupResult {
    enum class Outcome {
        Answered,       // `fields` holds the answer
        NumberRefused,  // the number is not one the answering source knows
        ServiceFailed,  // the service failed and the offline data has no answer either
    };
    enum class Source { Offline, Online };

    Outcome outcome = Outcome::ServiceFailed;
    Source source = Source::Offline;
    MobileLookupFields fields;
    // Why the service was not asked or did not answer; empty when it answered
    // or when no service is set.
    QString serviceProblem;
};

class MobileLookupService : public QObject {
    Q_OBJECT

public:
    explicit MobileLookupService(MobileLookupAddress address, QObject* parent = nullptr);
    ~MobileLookupService() override;

    const MobileLookupAddress& address() const { return address_; }
    void setLimits(const MobileLookupLimits& limits) { limits_ = limits; }
    const MobileLookupLimits& limits() const { return limits_; }
    bool isRunning() const { return running_; }

    // Starts a lookup of the number as typed; ignored while one is running.
    // `finished` follows once, never from inside this call.
    void lookUp(const QString& typed);

    // Lookups whose threads have not ended yet (given up ones included).
    static int runningFetches();

signals:
    void finished(const quillot::MobileLookupResult& result);

private:
    void finishOnline(const QString& number, const QString& problem,
                      const std::optional<MobileLookupFields>& online);
    void abandonFetch();

    MobileLookupAddress address_;
    MobileLookupLimits limits_;
    bool running_ = false;
    QString number_;
    QPointer<QThread> fetchThread_;
    quint64 lookupsStarted_ = 0;
    QTimer timeLimitTimer_;
};

}  // namespace quillot
