/*
 * Sends HTTP requests with libcurl and returns a checked answer, or a RemoteError that says why
 * there is none. perform() runs the redirect loop under one deadline and decides at each hop
 * whether to go on and whether the credentials go along. performOnce() makes a single transfer, in
 * which curl's callbacks feed an HttpResponseReader that can refuse the answer midway. A session
 * has one curl handle for its requests, so they must run one after another; offeredCertificate()
 * opens its own to read what a server presents in the TLS handshake.
 */
#include "platform/DavSession.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace quillot {

namespace {

using Kind = RemoteError::Kind;

// Other 3xx statuses, such as 304, are handed to the caller as ordinary answers.
bool IsRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // The length is compared first because std::equal would otherwise read past the end of a short
    // `text`. The casts below are needed since std::tolower is undefined for negative char values.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The result points into the caller's buffer and must be copied if it is to outlive it.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The address as it may appear in a log line: no user name or password in it.
std::string Printable(const std::string& url) {
    // Cut to 300 characters, so that a very long address does not fill the message.
    return QUrl(QString::fromStdString(url)).toString(QUrl::RemoveUserInfo).left(300).toStdString();
}

CURL* Easy(void* handle) {
    return static_cast<CURL*>(handle);
}

void InitialiseCurl() {
    static std::once_flag initialised;
    // curl's global set-up must happen once, even when sessions are created on several threads.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer's callbacks share.
struct Transfer {
    HttpResponseReader reader;
    HttpRefusal refusal = HttpRefusal::None;
    std::string etag;
    // Must be set before the transfer starts, as onProgress() follows it without a null check. The
    // function it points to may be empty, which means that nobody asks to stop.
    const std::function<bool()>* keepGoing = nullptr;
    bool stopped = false;

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        transfer->refusal = transfer->reader.takeHeaderLine(line);
        // Any return value other than the number of bytes given makes curl break off. The reason
        // stays in `refusal`, since curl itself reports only a write error.
        if (transfer->refusal != HttpRefusal::None) return 0;
        // The final answer's, not an interim one's.
        if (StartsWithIgnoringCase(line, "HTTP/")) transfer->etag.clear();
        if (StartsWithIgnoringCase(line, "ETag:")) transfer->etag = Trimmed(line.substr(5));
        return line.size();
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->refusal = transfer->reader.takeBody(std::string_view(data, size * count));
        return transfer->refusal == HttpRefusal::None ? size * count : 0;
    }

    // A result other than 0 aborts the transfer. `stopped` is not reset, so once asked to stop the
    // transfer stays stopped whatever `keepGoing` says later.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* transfer = static_cast<Transfer*>(self);
        if (*transfer->keepGoing && !(*transfer->keepGoing)()) transfer->stopped = true;
        return transfer->stopped ? 1 : 0;
    }
};

// Certificate and CertificateChanged are kept apart from Network because discovery offers the user
// the server's certificate for them. A transfer below the low speed limit also ends as
// CURLE_OPERATION_TIMEDOUT, and so as Timeout.
Kind KindOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return Kind::Timeout;
        case CURLE_PEER_FAILED_VERIFICATION:
            return Kind::Certificate;
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return Kind::CertificateChanged;
        case CURLE_ABORTED_BY_CALLBACK:
            return Kind::Stopped;
        case CURLE_FILESIZE_EXCEEDED:
            return Kind::TooLarge;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_HTTP2:
            return Kind::Malformed;
        default:
            return Kind::Network;
    }
}

// The bytes 0x0A 0xFF give "0A:FF": the upper four bits pick the first digit, the lower four the
// second.
std::string HexPairs(const unsigned char* bytes, unsigned size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned i = 0; i < size; ++i) {
        if (i > 0) text += ':';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

}  // namespace

// Decides whether a password may go over plain http, so it judges the text alone and looks up no
// name: a host name other than localhost is another machine even if it resolves to 127.0.0.1.
bool IsLoopbackHost(const std::string& host) {
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // An IPv6 host may come in the brackets of a URL: "[::1]" becomes "::1", which inet_pton can
    // read.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (name == "localhost" || name == "localhost.") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
        static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 1};
        static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        return std::memcmp(v6.s6_addr, kLoopback, 16) == 0 ||
               (std::memcmp(v6.s6_addr, kMapped, 12) == 0 && v6.s6_addr[12] == 127);
    }
    return false;
}

DavSession::DavSession(CalDavAccount account, std::function<bool()> keepGoing, DavLimits limits)
    : account_(std::move(account)), keepGoing_(std::move(keepGoing)), limits_(limits) {
    InitialiseCurl();
    // May be null; performOnce() checks this and reports it, since a constructor has no error to
    // return.
    easy_ = curl_easy_init();
}

DavSession::~DavSession() {
    if (easy_ != nullptr) curl_easy_cleanup(Easy(easy_));
}

std::string DavSession::scrub(std::string text) const {
    const std::string& password = account_.Password;
    // An empty password would be found at every position, so there is nothing to replace.
    if (password.empty()) return text;
    for (std::size_t at = text.find(password); at != std::string::npos;
         at = text.find(password, at)) {
        text.replace(at, password.size(), "***");
    }
    return text;
}

// Method, headers and body are sent again unchanged at each hop, so a PROPFIND stays a PROPFIND
// and an If-Match still guards a PUT. `answer` holds what the last hop gave.
RemoteError DavSession::perform(const std::string& method, const std::string& url,
                                const std::vector<std::string>& headers, const std::string& body,
                                DavAnswer& answer) {
    // Fixed once for all hops: a chain of slow redirects gets no more time than a single request.
    const auto deadline = std::chrono::steady_clock::now() + limits_.http.timeLimit;
    const QUrl first(QString::fromStdString(url));
    std::string current = url;
    bool withCredentials = true;
    for (int redirects = 0;; ++redirects) {
        RemoteError error =
            performOnce(method, current, headers, body, withCredentials, deadline, answer);
        if (error.failed() || !IsRedirectStatus(answer.status)) return error;
        const auto refuse = [&](const std::string& why) {
            return RemoteError{Kind::Refused, answer.status,
                               scrub(method + ' ' + Printable(current) + ": " + why)};
        };
        // `redirects` counts those already followed. With a limit of 2, three requests can be
        // sent, and a redirect in the third answer is refused.
        if (redirects == limits_.http.maxRedirects) {
            return refuse("more than " + std::to_string(limits_.http.maxRedirects) + " redirects");
        }
        const QUrl from(QString::fromStdString(current));
        // A relative Location belongs to the address that sent it, which after a first hop is no
        // longer `url`.
        const QUrl to = from.resolved(
            QUrl::fromEncoded(QByteArray::fromStdString(answer.location), QUrl::StrictMode));
        if (answer.location.empty() || !to.isValid() || !IsWebScheme(to.scheme()) ||
            to.host().isEmpty()) {
            return refuse("redirect to \"" + answer.location.substr(0, 200) + '"');
        }
        // The step from http up to https is allowed; only the way down is refused, as it would
        // expose a request that began encrypted.
        if (from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
            to.scheme().compare(u"https", Qt::CaseInsensitive) != 0) {
            return refuse("redirect from https to http");
        }
        // As curl does: the credentials go to the host they were given for, only.
        if (to.host().compare(first.host(), Qt::CaseInsensitive) != 0 ||
            to.port(to.scheme() == u"https" ? 443 : 80) !=
                first.port(first.scheme() == u"https" ? 443 : 80)) {
            // Not set back to true, so a chain that leaves the first host and returns goes on
            // without credentials. Ports count with their scheme's default: host and host:443 are
            // the same under https, but going from http to https changes 80 to 443 and drops them.
            withCredentials = false;
        }
        // A user name in the Location is removed, as curl would otherwise log in with it.
        current = to.adjusted(QUrl::RemoveUserInfo).toEncoded().toStdString();
    }
}

RemoteError DavSession::performOnce(const std::string& method, const std::string& url,
                                    const std::vector<std::string>& headers,
                                    const std::string& body, bool withCredentials,
                                    std::chrono::steady_clock::time_point deadline,
                                    DavAnswer& answer) {
    // Cleared on each hop, so nothing of a redirect's answer is left in the next one. `url` is
    // filled in at once and tells callers which address answered in the end.
    answer = DavAnswer{};
    answer.url = url;
    const auto fail = [&](Kind kind, const std::string& why) {
        // Takes the status known at the time of the call, so it is the server's only after the
        // transfer has run.
        return RemoteError{kind, answer.status, scrub(method + ' ' + Printable(url) + ": " + why)};
    };
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || !IsWebScheme(parsed.scheme()) || parsed.host().isEmpty()) {
        return fail(Kind::Network, "not an http or https address");
    }
    const bool credentials = withCredentials && !account_.User.empty();
    // A user name with an empty password is let through, and so is a loopback host, where nothing
    // leaves the machine.
    if (credentials && !account_.Password.empty() &&
        parsed.scheme().compare(u"http", Qt::CaseInsensitive) == 0 &&
        !IsLoopbackHost(parsed.host().toStdString())) {
        return fail(Kind::InsecurePassword, "a password over plain http to another machine");
    }
    if (keepGoing_ && !keepGoing_()) return fail(Kind::Stopped, "stopped");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast rounds down, so 0.4 ms left becomes 0, which CURLOPT_TIMEOUT_MS would take as no
    // limit at all.
    if (left.count() <= 0) return fail(Kind::Timeout, "no time left");
    if (easy_ == nullptr) return fail(Kind::Network, "libcurl could not start");

    CURL* easy = Easy(easy_);
    // The connections stay open for the next request; the options do not.
    curl_easy_reset(easy);
    Transfer transfer{HttpResponseReader(limits_.http.headers, limits_.http.maxBodyBytes),
                      {},
                      {},
                      nullptr,
                      false};
    transfer.keepGoing = &keepGoing_;
    // curl does not copy the list, so it must live until the transfer is over.
    curl_slist* headerList = nullptr;
    for (const std::string& header : headers)
        headerList = curl_slist_append(headerList, header.c_str());
    // Nothing we would have to decode, nor wait for before sending the body.
    headerList = curl_slist_append(headerList, "Accept-Encoding: identity");
    // Nothing after the colon makes curl leave out the header it would add by itself.
    headerList = curl_slist_append(headerList, "Expect:");
    std::array<char, CURL_ERROR_SIZE> error{};
    bool ok = true;
    // After the first option that fails, the rest are skipped and no request is sent, so a
    // transfer never runs without, say, its protocol limit or its pin. curl_easy_setopt is
    // variadic and checks no types, which is why numbers are passed as long or curl_off_t.
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_CUSTOMREQUEST, method.c_str());
    // A PUT goes this way even when its body is empty, so that its length of 0 is stated. curl
    // would send POST for these fields; the custom request puts the real method in its place. The
    // body is not copied and must outlive the transfer.
    if (!body.empty() || method == "PUT") {
        set(CURLOPT_POSTFIELDS, body.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    // Redirects are followed by perform(), which judges each one.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The chunked framing is checked by HttpResponseReader, as for the lookup.
    set(CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytes);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.lowSpeedTime.count()));
    set(CURLOPT_BUFFERSIZE, limits_.http.receiveBufferBytes);
    set(CURLOPT_USERAGENT, "Quillot");
    set(CURLOPT_HTTPHEADER, headerList);
    set(CURLOPT_ERRORBUFFER, error.data());
    set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    set(CURLOPT_XFERINFODATA, &transfer);
    set(CURLOPT_NOPROGRESS, 0L);
    // The value has the form offeredCertificate() builds. A server with another key ends the
    // transfer with CURLE_SSL_PINNEDPUBKEYNOTMATCH, which KindOf() turns into CertificateChanged.
    if (!account_.Certificate.empty()) {
        // Only the key the user accepted, whoever signed it and whatever name it carries.
        set(CURLOPT_SSL_VERIFYPEER, 0L);
        set(CURLOPT_SSL_VERIFYHOST, 0L);
        set(CURLOPT_PINNEDPUBLICKEY, account_.Certificate.c_str());
    }
    if (credentials) {
        // Sent only once TLS has checked the server: curl writes nothing before.
        set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        set(CURLOPT_USERNAME, account_.User.c_str());
        set(CURLOPT_PASSWORD, account_.Password.c_str());
    }
    const CURLcode code = ok ? curl_easy_perform(easy) : CURLE_FAILED_INIT;
    curl_slist_free_all(headerList);
    // Read before the failure checks, so that an error after the status line still carries the
    // status.
    answer.status = transfer.reader.status();
    // The order of these checks matters: a stop or a refusal also makes curl return an error code,
    // and judged by that code alone a refusal would look like a network failure.
    if (transfer.stopped) return fail(Kind::Stopped, "stopped");
    if (transfer.refusal != HttpRefusal::None) {
        const Kind kind = transfer.refusal == HttpRefusal::BodyTooLarge ||
                                  transfer.refusal == HttpRefusal::HeaderTooLong
                              ? Kind::TooLarge
                          : transfer.refusal == HttpRefusal::Incomplete ? Kind::Network
                                                                        : Kind::Malformed;
        return fail(kind, Describe(transfer.refusal));
    }
    if (code != CURLE_OK) {
        // curl does not fill the buffer for every error, hence the general text for the code as a
        // substitute.
        return fail(KindOf(code), error[0] != '\0' ? error.data() : curl_easy_strerror(code));
    }
    // Only now that all input has arrived can the reader be asked whether the answer is whole,
    // even though curl reports success.
    if (const HttpRefusal refusal = transfer.reader.finish(); refusal != HttpRefusal::None) {
        return fail(Kind::Network, Describe(refusal));
    }
    answer.etag = transfer.etag;
    answer.location = transfer.reader.location();
    answer.contentType = transfer.reader.contentType();
    answer.body = transfer.reader.takePage();
    return {};
}

bool DavSession::offeredCertificate(const std::string& url, std::string& pin,
                                    std::string& fingerprint) {
    // A handle of its own, so these options and this connection do not mix with the session's.
    // `keepGoing_` is not asked here; the time limit bounds the wait.
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return false;
    // The TLS handshake and nothing after it: no request, no credentials.
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    // Checks are off because the certificate wanted here is the very one that failed them. It is
    // only read, and trusting it is left to the user.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.http.timeLimit.count()));
    std::string pem;
    if (curl_easy_perform(easy) == CURLE_OK) {
        curl_certinfo* chain = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &chain) == CURLE_OK && chain != nullptr &&
            chain->num_of_certs > 0) {
            // The first entry of the chain is the server's own certificate. Its fields are
            // "Name:value" strings, and the value of "Cert" is the PEM text. It is copied, because
            // the list is freed with the handle.
            for (curl_slist* item = chain->certinfo[0]; item != nullptr; item = item->next) {
                if (std::strncmp(item->data, "Cert:", 5) == 0) pem = item->data + 5;
            }
        }
    }
    curl_easy_cleanup(easy);
    if (pem.empty()) return false;
    // The BIO reads straight from `pem`, which must stay unchanged until BIO_free().
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate =
        bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (certificate == nullptr) return false;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned digestSize = 0;
    bool ok = X509_digest(certificate, EVP_sha256(), digest.data(), &digestSize) == 1;
    // Made into text now, as `digest` is used again for the key below. The fingerprint covers the
    // whole certificate and the pin only its key, so a renewed certificate with the same key shows
    // a new fingerprint but still matches the pin.
    fingerprint = HexPairs(digest.data(), digestSize);
    // The pin is of the public key (SubjectPublicKeyInfo), which curl checks itself.
    unsigned char* key = nullptr;
    // A null `key` makes OpenSSL allocate the buffer, to be released with OPENSSL_free(). The size
    // is negative on failure and so is checked before the cast to size_t.
    const int keySize = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &key);
    ok = ok && keySize > 0 &&
         EVP_Digest(key, std::size_t(keySize), digest.data(), &digestSize, EVP_sha256(), nullptr) ==
             1;
    if (ok) {
        // The form CURLOPT_PINNEDPUBLICKEY expects: the 32 bytes of SHA-256 give 44 base64
        // characters after the prefix.
        pin = "sha256//" + QByteArray(reinterpret_cast<const char*>(digest.data()), int(digestSize))
                               .toBase64()
                               .toStdString();
    }
    OPENSSL_free(key);
    X509_free(certificate);
    return ok;
}

}  // namespace quillot
