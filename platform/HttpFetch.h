#pragma once

// One bounded HTTP GET on libcurl, driven by the Qt event loop of the thread it is made
// on: bounded in time, body bytes, header sizes and redirects, http and https only, no
// proxy, and what the server sends read by HttpResponseReader. A redirect may lead to
// this machine or its private network only when the first address connected to was
// one too, so that no page can make us ask services on the user's own machine.
// Deleting the fetch at any time closes its connection.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/HttpResponse.h"

struct sockaddr;

namespace quillot {

inline bool IsWebScheme(const QString& scheme) {
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

// Loopback, link-local, private and unspecified addresses, IPv4 and IPv6 (an IPv4
// address mapped into IPv6 counts as itself); anything but IPv4 and IPv6 too.
bool IsPrivateAddress(const sockaddr* address);

struct HttpLimits {
    // From the request to the last byte, redirects included.
    std::chrono::milliseconds timeLimit{15000};
    std::uint64_t maxBodyBytes = 2 * 1024 * 1024;
    int maxRedirects = 5;
    // curl's receive buffer: what is read from the connection at a time.
    long receiveBufferBytes = 64 * 1024;
    HttpHeaderLimits headers;
};

struct HttpResult {
    enum class Failure {
        None,
        CannotConnect,   // resolving, connecting or TLS
        PrivateAddress,  // a redirect to this machine or its network
        TimedOut,
        HeaderTooLong,
        Malformed,  // refused by curl or by HttpResponseReader
        BodyTooLarge,
        Incomplete,   // the connection ended before the answer did
        BadRedirect,  // not an http or https address, or none
        TooManyRedirects,
        Other,
    };
    Failure failure = Failure::None;
    QString detail;  // curl's words or ours, in English
    int status = 0;  // the final answer's, when its status line came
    QByteArray contentType;
    QByteArray body;
};

class HttpFetch : public QObject {
public:
    using Done = std::function<void(const HttpResult&)>;
    using AddressTest = std::function<bool(const sockaddr*)>;

    // `done` is called once, on this thread, from the event loop (never from start()
    // or from the destructor), after the connection has been closed. It may end the
    // thread or deleteLater() the fetch, but not delete it.
    HttpFetch(const QUrl& url, const QByteArray& accept, const HttpLimits& limits, Done done,
              QObject* parent = nullptr);
    ~HttpFetch() override;

    // Which addresses count as private; IsPrivateAddress unless a test stands in.
    void setPrivateAddressTest(AddressTest test);
    void start();

private:
    class Transfer;
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace quillot
