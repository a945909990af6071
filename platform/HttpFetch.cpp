/*
 * Runs one HTTP GET through curl's multi socket interface, with Qt socket notifiers and one timer
 * doing the waiting. Adding the easy handle makes curl ask for a timer; from then on each signal
 * goes through act(), inside which curl calls back with header lines, body bytes and sockets to
 * open. Lines and bytes go to one HttpResponseReader, and its verdict, the redirect check or the
 * private address check can stop the transfer. The result is taken from those saved verdicts
 * before curl's own code, and handed over after curl's handles are gone.
 */
#include "platform/HttpFetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace quillot {

namespace {

// Takes the address in host byte order, the first octet in the highest byte.
bool IsPrivateIPv4(std::uint32_t address) {
    const auto in = [address](std::uint32_t network, int bits) {
        return (address >> (32 - bits)) == (network >> (32 - bits));
    };
    return in(0x00000000, 8)       // 0/8, which reaches this machine on Linux
           || in(0x7f000000, 8)    // 127/8
           || in(0x0a000000, 8)    // 10/8
           || in(0xac100000, 12)   // 172.16/12
           || in(0xc0a80000, 16)   // 192.168/16
           || in(0xa9fe0000, 16);  // 169.254/16
}

// Folds the reader's finer reasons into the ones a caller of the fetch sees. None would come out
// as Malformed too, so resultOf() tests for it first.
HttpResult::Failure FailureOf(HttpRefusal refusal) {
    switch (refusal) {
        case HttpRefusal::HeaderTooLong:
            return HttpResult::Failure::HeaderTooLong;
        case HttpRefusal::BodyTooLarge:
            return HttpResult::Failure::BodyTooLarge;
        case HttpRefusal::Incomplete:
            return HttpResult::Failure::Incomplete;
        default:
            return HttpResult::Failure::Malformed;
    }
}

}  // namespace

// The address is copied into the struct of its family before it is read, as a bare sockaddr
// pointer promises neither the alignment nor the type. The caller must provide as many bytes as
// that struct has.
bool IsPrivateAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        return IsPrivateIPv4(ntohl(in.sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        const unsigned char* bytes = in6.sin6_addr.s6_addr;
        const auto zeros = [bytes](int count) {
            return std::all_of(bytes, bytes + count, [](unsigned char b) { return b == 0; });
        };
        if (zeros(10) && bytes[10] == 0xff && bytes[11] == 0xff) {
            // ::ffff:a.b.c.d is a.b.c.d
            return IsPrivateIPv4(std::uint32_t(bytes[12]) << 24 | std::uint32_t(bytes[13]) << 16 |
                                 std::uint32_t(bytes[14]) << 8 | bytes[15]);
        }
        // The masks leave the prefix bits alone: for febf:: 0xbf & 0xc0 is 0x80 and matches, for
        // fec0:: it is 0xc0 and does not. Clearing the lowest bit with 0xfe makes 0xfc and 0xfd
        // both match.
        return zeros(12)                                           // ::, ::1 and the old ::a.b.c.d
               || (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80)  // fe80::/10
               || (bytes[0] & 0xfe) == 0xfc;                       // fc00::/7
    }
    // A family we cannot judge counts as private, so a redirect cannot reach it from a public
    // start.
    return true;
}

// The curl handles of one fetch and the notifiers and timer through which the thread's
// event loop drives them (curl's multi socket interface).
class HttpFetch::Transfer {
public:
    Transfer(HttpFetch* owner, const QUrl& url, const QByteArray& accept, const HttpLimits& limits,
             Done done)
        : owner_(owner),
          url_(url),
          accept_(accept),
          limits_(limits),
          done_(std::move(done)),
          reader_(limits.headers, limits.maxBodyBytes) {
        // curl names one deadline at a time and asks again when it wants another, so the timer
        // must not repeat.
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, owner_,
                         [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    // Also runs after deliver() has released everything; release() then finds null handles and an
    // empty map.
    ~Transfer() { release(); }

    // Returns before anything is sent. Adding the easy handle makes curl call onTimer, and the
    // first act() from the event loop begins the transfer.
    void start() {
        // curl's global setup is for the whole process and must be done before any handle is made,
        // so fetches on several threads share one call.
        static std::once_flag initialised;
        std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_ = curl_multi_init();
        easy_ = curl_easy_init();
        // The order matters: configure() uses both handles, so it must not run when either is
        // null, and the multi callbacks it sets must be in place before the handle is added.
        if (multi_ == nullptr || easy_ == nullptr || !configure() ||
            curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            // Delivered from the event loop, as every other result is.
            QTimer::singleShot(0, owner_, [this] {
                HttpResult result;
                result.failure = HttpResult::Failure::Other;
                result.detail = QStringLiteral("libcurl could not set up the transfer");
                deliver(result);
            });
        }
    }

    // Asked anew for each socket opened, so a replacement belongs before start(). It must hold a
    // callable.
    AddressTest isPrivate_ = IsPrivateAddress;

private:
    // Sets every option on both handles and returns false when one is refused. `this` is given to
    // curl as callback data, so the Transfer must stay at one address until release().
    bool configure() {
        headerList_ = curl_slist_append(headerList_, ("Accept: " + accept_).constData());
        // Nothing we would have to decode; a compressed page could not be bounded here.
        headerList_ = curl_slist_append(headerList_, "Accept-Encoding: identity");
        // May be a local, as curl copies the strings it is given, except the error buffer, which
        // it writes to.
        const QByteArray url = url_.toEncoded();
        // curl_easy_setopt takes variable arguments and reads numbers as long, hence the casts and
        // the 1L here. To curl a limit of 0 means no limit at all.
        const auto timeLimit = static_cast<long>(limits_.timeLimit.count());
        bool ok = true;
        const auto set = [&](CURLoption option, auto value) {
            // After the first refusal the remaining options are skipped and `ok` stays false.
            ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK;
        };
        set(CURLOPT_URL, url.constData());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, static_cast<long>(limits_.maxRedirects));
        // One HTTP/1.1 exchange per request, read by our own reader below.
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        // The body comes with its chunked framing, which HttpResponseReader checks:
        // curl reads "0x10" as a last chunk with an extension.
        set(CURLOPT_HTTP_TRANSFER_DECODING, 0L);
        // Straight to the address, as before; a proxy would also hide the address
        // connected to from the private address check.
        set(CURLOPT_PROXY, "");
        set(CURLOPT_NOSIGNAL, 1L);
        // Ending the fetch during a slow name lookup leaves curl's resolver thread to
        // finish alone instead of waiting for it, which would hold the thread's end.
        set(CURLOPT_QUICK_EXIT, 1L);
        set(CURLOPT_TIMEOUT_MS, timeLimit);
        set(CURLOPT_BUFFERSIZE, limits_.receiveBufferBytes);
        set(CURLOPT_USERAGENT, "Quillot");
        set(CURLOPT_HTTPHEADER, headerList_);
        set(CURLOPT_ERRORBUFFER, error_.data());
        set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
        set(CURLOPT_OPENSOCKETDATA, this);
        // Without the socket and timer callbacks curl would have no way to tell us what to wait
        // for, and the transfer would never advance.
        ok = ok &&
             curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Transfer::onSocket) == CURLM_OK;
        ok = ok && curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this) == CURLM_OK;
        ok =
            ok && curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Transfer::onTimer) == CURLM_OK;
        ok = ok && curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this) == CURLM_OK;
        return ok;
    }

    // --- curl's calls ------------------------------------------------------------------

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        // Any return other than the number of bytes offered makes curl abandon the transfer, so 0
        // stands for a refusal, whose reason is already in refusal_ or failure_.
        auto* transfer = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        return transfer->takeHeaderLine(std::string_view(data, bytes)) ? bytes : 0;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        // Kept in a field because curl reports no more than a write error for this; resultOf()
        // reads the true reason here.
        transfer->refusal_ = transfer->reader_.takeBody(std::string_view(data, bytes));
        return transfer->refusal_ == HttpRefusal::None ? bytes : 0;
    }

    // Every connection of the transfer is opened here, so the address checked is the
    // one connected to, whatever name led to it.
    static curl_socket_t onOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
        auto* transfer = static_cast<Transfer*>(self);
        const bool isPrivate = transfer->isPrivate_(&address->addr);
        // curl may try several addresses of one host, so before the first redirect one private
        // address among those tried is enough to set the flag, and a later public one does not
        // clear it.
        if (transfer->redirects_ == 0) {
            transfer->firstPrivate_ = transfer->firstPrivate_ || isPrivate;
        } else if (isPrivate && !transfer->firstPrivate_) {
            // curl reports the refused socket as CURLE_COULDNT_CONNECT, the same as a server that
            // does not answer; this flag tells the two apart.
            transfer->refusedPrivate_ = true;
            return CURL_SOCKET_BAD;
        }
        // Close-on-exec keeps the connection from leaking into a program started while the fetch
        // runs.
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        static_cast<Transfer*>(self)->watch(socket, what);
        return 0;
    }

    static int onTimer(CURLM*, long milliseconds, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        // A negative time is curl's request to drop the timer.
        if (milliseconds < 0) {
            transfer->timer_.stop();
        } else {
            // A time of 0 also waits for the event loop, which matters as curl must not be entered
            // again from inside its own callback.
            transfer->timer_.start(static_cast<int>(milliseconds));
        }
        return 0;
    }

    // --- Our side ------------------------------------------------------------------------

    bool takeHeaderLine(std::string_view line) {
        // The line goes to the reader first, so that the status and Location read below are those
        // of the present exchange.
        refusal_ = reader_.takeHeaderLine(line);
        if (refusal_ != HttpRefusal::None) return false;
        // Nothing is decided until the empty line has ended the headers, as Location may come at
        // any place among them.
        if (!reader_.headersComplete() || reader_.status() / 100 != 3) return true;
        // curl follows the address; we check it is one to follow.
        const QByteArray location = QByteArray::fromStdString(reader_.location());
        // Without a Location, a status that calls for a redirect is an error and any other 3xx is
        // an ordinary answer.
        if (location.isEmpty()) return !IsRedirectStatus(reader_.status()) || badRedirect();
        char* current = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &current);
        // Location may be relative: "/b" received from a page at /a on some host becomes /b on
        // that host. The base is the address curl is at now, not url_, which is out of date after
        // one redirect.
        const QUrl target = QUrl(QString::fromUtf8(current))
                                .resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
        // Strict parsing leaves an invalid URL for a badly encoded address, and an address without
        // a host has nothing to connect to.
        if (!target.isValid() || !IsWebScheme(target.scheme()) || target.host().isEmpty()) {
            return badRedirect();
        }
        // Counted while the headers are being read, thus before curl opens the next connection and
        // onOpenSocket asks whether this is still the first.
        if (IsRedirectStatus(reader_.status())) ++redirects_;
        return true;
    }

    // Returns false so that callers can pass it straight on as the refusal. The quoted address is
    // cut to 200 characters, as the server chooses its length.
    bool badRedirect() {
        failure_ = HttpResult::Failure::BadRedirect;
        detail_ = QStringLiteral("redirect to \"%1\"")
                      .arg(QString::fromStdString(reader_.location()).left(200));
        return false;
    }

    // Brings the notifiers of a socket in line with what curl waits for on it: reading, writing,
    // both or neither.
    void watch(curl_socket_t socket, int what) {
        if (what == CURL_POLL_REMOVE) {
            const auto found = notifiers_.find(socket);
            if (found == notifiers_.end()) return;
            // Disabled at once, as curl closes the socket next; deleted later, as one of
            // them may be the sender whose signal led here.
            for (QSocketNotifier* notifier : {found->second.first, found->second.second}) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            // The system may give the same number to the next socket, which must then get
            // notifiers of its own.
            notifiers_.erase(found);
            return;
        }
        // Names the pair inside the map, so the assignments below are kept. A new entry starts
        // with two null pointers.
        auto& [read, write] = notifiers_[socket];
        if (read == nullptr) {
            read = new QSocketNotifier(socket, QSocketNotifier::Read, owner_);
            write = new QSocketNotifier(socket, QSocketNotifier::Write, owner_);
            QObject::connect(read, &QSocketNotifier::activated, owner_,
                             [this, socket] { act(socket, CURL_CSELECT_IN); });
            QObject::connect(write, &QSocketNotifier::activated, owner_,
                             [this, socket] { act(socket, CURL_CSELECT_OUT); });
        }
        // A fresh notifier is enabled from the start, so both are set each time. A write notifier
        // left on would fire without pause on an idle connection.
        read->setEnabled((what & CURL_POLL_IN) != 0);
        write->setEnabled((what & CURL_POLL_OUT) != 0);
    }

    // The one way into curl once the transfer is set up. Callbacks run inside
    // curl_multi_socket_action, so results are collected after it returns, never from within a
    // callback, where the handles may not be freed.
    void act(curl_socket_t socket, int events) {
        // A timer or notifier signal may still arrive after release().
        if (multi_ == nullptr) return;
        int running = 0;
        curl_multi_socket_action(multi_, socket, events, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                // Worked out before deliver(), as the message belongs to the multi handle that
                // deliver() destroys. For the same reason the loop is left at once.
                const HttpResult result = resultOf(message->data.result);
                deliver(result);
                return;
            }
        }
    }

    // Turns the end of the transfer into a result. Status and content type are filled in for
    // failures too, as far as the reader got. The body is moved out of the reader, so this works
    // once.
    HttpResult resultOf(CURLcode code) {
        HttpResult result;
        result.status = reader_.status();
        result.contentType = QByteArray::fromStdString(reader_.contentType());
        const auto fail = [&result](HttpResult::Failure failure, const QString& detail) {
            result.failure = failure;
            result.detail = detail;
            return result;
        };
        // Our own reasons come first: when a callback stops the transfer, `code` says only that it
        // was stopped.
        if (refusal_ != HttpRefusal::None) {
            return fail(FailureOf(refusal_), QString::fromLatin1(Describe(refusal_)));
        }
        if (failure_ != HttpResult::Failure::None) return fail(failure_, detail_);
        if (code == CURLE_OK) {
            // curl's success is not enough for a chunked body, whose last chunk the reader must
            // have seen.
            if (const HttpRefusal end = reader_.finish(); end != HttpRefusal::None) {
                return fail(FailureOf(end), QString::fromLatin1(Describe(end)));
            }
            result.body = QByteArray::fromStdString(reader_.takePage());
            return result;
        }
        // The buffer has the details of this failure; when curl wrote none, the general text for
        // the code serves.
        const QString said =
            QString::fromUtf8(error_[0] != '\0' ? error_.data() : curl_easy_strerror(code));
        using Failure = HttpResult::Failure;
        switch (code) {
            case CURLE_COULDNT_CONNECT:
                if (refusedPrivate_) {
                    return fail(Failure::PrivateAddress,
                                QStringLiteral("redirect to a private address"));
                }
                return fail(Failure::CannotConnect, said);
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE:
                return fail(Failure::CannotConnect, said);
            case CURLE_OPERATION_TIMEDOUT:
                return fail(Failure::TimedOut, said);
            case CURLE_TOO_MANY_REDIRECTS:
                return fail(Failure::TooManyRedirects, said);
            case CURLE_URL_MALFORMAT:
                return fail(Failure::BadRedirect, said);
            case CURLE_OUT_OF_MEMORY:
                // What curl 7.88 says of a header line beyond its 100 KB.
                if (!reader_.headersComplete()) return fail(Failure::HeaderTooLong, said);
                return fail(Failure::Other, said);
            case CURLE_UNSUPPORTED_PROTOCOL:  // the status line
            case CURLE_WEIRD_SERVER_REPLY:
            case CURLE_BAD_CONTENT_ENCODING:
            case CURLE_BAD_FUNCTION_ARGUMENT:  // a header curl's header store refuses
                return fail(Failure::Malformed, said);
            case CURLE_PARTIAL_FILE:
            case CURLE_GOT_NOTHING:
            case CURLE_RECV_ERROR:
                return fail(Failure::Incomplete, said);
            default:
                return fail(Failure::Other, said);
        }
    }

    // Closes the connection, then hands the result over, once.
    void deliver(const HttpResult& result) {
        // Comes first so that the callback finds the connection closed and may end the thread.
        release();
        // Taking done_ out leaves it empty, so a second call would hand over nothing.
        if (Done done = std::exchange(done_, nullptr)) done(result);
    }

    void release() {
        timer_.stop();
        if (easy_ != nullptr) {
            // curl wants the easy handle out of the multi handle before either is freed. Both
            // steps may still call onSocket and onTimer, so the map must be intact until they are
            // over.
            if (multi_ != nullptr) curl_multi_remove_handle(multi_, easy_);
            curl_easy_cleanup(easy_);
            easy_ = nullptr;
        }
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
            multi_ = nullptr;
        }
        // curl keeps a pointer to this list instead of a copy, so it goes after the easy handle.
        curl_slist_free_all(headerList_);
        headerList_ = nullptr;
        for (auto& [socket, pair] : notifiers_) {
            for (QSocketNotifier* notifier : {pair.first, pair.second}) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        notifiers_.clear();
    }

    // Not owned. It is the context of the connections and the parent of the notifiers, so it must
    // outlive them.
    HttpFetch* owner_;
    QUrl url_;
    QByteArray accept_;
    HttpLimits limits_;
    Done done_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    std::array<char, CURL_ERROR_SIZE> error_{};
    QTimer timer_;
    // The read and the write notifier of each socket curl has open, in that order.
    std::map<curl_socket_t, std::pair<QSocketNotifier*, QSocketNotifier*>> notifiers_;

    HttpResponseReader reader_;
    HttpRefusal refusal_ = HttpRefusal::None;
    HttpResult::Failure failure_ = HttpResult::Failure::None;
    QString detail_;
    // Redirects accepted by takeHeaderLine(), not yet necessarily followed.
    int redirects_ = 0;
    bool firstPrivate_ = false;
    bool refusedPrivate_ = false;
};

HttpFetch::HttpFetch(const QUrl& url, const QByteArray& accept, const HttpLimits& limits, Done done,
                     QObject* parent)
    : QObject(parent),
      transfer_(std::make_unique<Transfer>(this, url, accept, limits, std::move(done))) {}

// Freeing curl's handles can still call watch(), which touches the notifiers.
HttpFetch::~HttpFetch() {
    // Before the notifiers, children of this object, go.
    transfer_.reset();
}

void HttpFetch::setPrivateAddressTest(AddressTest test) {
    transfer_->isPrivate_ = std::move(test);
}

void HttpFetch::start() {
    transfer_->start();
}

}  // namespace quillot
