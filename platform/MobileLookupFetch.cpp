#include "platform/MobileLookupFetch.h"

#include <QSslSocket>
#include <QThread>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/HtmlText.h"

namespace quillot {

namespace {

// One line of the answer fields: line breaks of the rendered text read as spaces.
QString OneLine(QString text) {
    return text.replace(u'\n', u' ').replace(u'\t', u' ');
}

// One request and its redirects over a socket of the lookup's own thread. HTTP is
// read here rather than by QNetworkAccessManager because Qt (6.4) puts no bound
// on a header line: a server sending one endlessly keeps Qt's network thread
// reading it byte by byte into memory for as long as it likes, and that thread
// cannot be ended from outside. Here every part of the answer has a bound, and
// ending the thread closes the connection.
class PageFetch : public QObject {
public:
    PageFetch(QUrl url, MobileLookupLimits limits, MobileLookupFetchDone done)
        : url_(std::move(url)), limits_(limits), done_(std::move(done)) {}

    void start() { request(url_); }

private:
    enum class Part { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };

    void request(const QUrl& url) {
        dropSocket();
        url_ = url;
        part_ = Part::StatusLine;
        line_.clear();
        headerBytes_ = 0;
        headerLines_ = 0;
        status_ = 0;
        location_.clear();
        contentType_.clear();
        contentLength_ = -1;
        chunked_ = false;
        body_.clear();

        socket_ = new QSslSocket(this);
        // What Qt may hold for us unread: without a bound it reads all the
        // server sends into memory whether or not we take it.
        socket_->setReadBufferSize(limits_.readBufferBytes);
        connect(socket_, &QSslSocket::readyRead, this, [this] { readAnswer(); });
        connect(socket_, &QSslSocket::disconnected, this, [this] { connectionClosed(); });
        connect(socket_, &QSslSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) {
                    if (error == QAbstractSocket::RemoteHostClosedError)
                        return;  // disconnected() follows
                    fail(QStringLiteral("无法连接（%1）").arg(socket_->errorString()));
                });
        const bool https = url.scheme() == u"https";
        const auto port = static_cast<quint16>(url.port(https ? 443 : 80));
        if (https) {
            connect(socket_, &QSslSocket::encrypted, this, [this] { sendRequest(); });
            socket_->connectToHostEncrypted(url.host(), port);
        } else {
            connect(socket_, &QSslSocket::connected, this, [this] { sendRequest(); });
            socket_->connectToHost(url.host(), port);
        }
    }

    void sendRequest() {
        QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) target = "/";
        if (url_.hasQuery()) target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
        if (url_.port() >= 0) host += ':' + QByteArray::number(url_.port());
        socket_->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                       "\r\nUser-Agent: Quillot\r\nAccept: text/html\r\n"
                       "Accept-Encoding: identity\r\nConnection: close\r\n\r\n");
    }

    void readAnswer() {
        // The socket holds at most the read buffer; each pass takes what is there.
        while (socket_ && socket_->bytesAvailable() > 0) {
            const QByteArray data = socket_->read(limits_.readBufferBytes);
            if (data.isEmpty()) break;
            if (!consume(data)) return;
        }
    }

    // False once the fetch has ended (failed, answered or redirected).
    bool consume(QByteArrayView data) {
        qsizetype at = 0;
        while (at < data.size()) {
            if (part_ == Part::Body || part_ == Part::ChunkData) {
                qsizetype take = data.size() - at;
                if (part_ == Part::ChunkData) take = std::min<qint64>(take, chunkLeft_);
                if (part_ == Part::Body && contentLength_ >= 0) {
                    take = std::min<qint64>(take, contentLength_ - body_.size());
                }
                body_ += data.sliced(at, take);
                at += take;
                if (body_.size() > limits_.maxPageBytes) return fail(tooLarge());
                if (part_ == Part::ChunkData) {
                    chunkLeft_ -= take;
                    if (chunkLeft_ == 0) part_ = Part::ChunkEnd;
                } else if (contentLength_ >= 0 && body_.size() == contentLength_) {
                    return pageComplete();
                }
                continue;
            }
            // Everything else comes in lines.
            const qsizetype newline = data.indexOf('\n', at);
            const qsizetype end = newline < 0 ? data.size() : newline;
            line_ += data.sliced(at, end - at);
            at = end;
            if (line_.size() > kMaxHeaderLine) return fail(QStringLiteral("响应头过长"));
            if (newline < 0) break;
            ++at;  // the '\n'
            if (line_.endsWith('\r')) line_.chop(1);
            const QByteArray line = std::exchange(line_, {});
            if (!takeLine(line)) return false;
        }
        return true;
    }

    bool takeLine(const QByteArray& line) {
        if (part_ == Part::StatusLine || part_ == Part::Headers || part_ == Part::Trailers) {
            headerBytes_ += line.size() + 2;
            if (headerBytes_ > kMaxHeaderBytes || ++headerLines_ > kMaxHeaderLines) {
                return fail(QStringLiteral("响应头过长"));
            }
        }
        switch (part_) {
            case Part::StatusLine: {
                const QList<QByteArray> words = line.split(' ');
                bool number = false;
                status_ = words.value(1).toInt(&number);
                if (!line.startsWith("HTTP/1.") || !number) {
                    return fail(QStringLiteral("不是 HTTP 应答"));
                }
                part_ = Part::Headers;
                return true;
            }
            case Part::Headers:
                if (!line.isEmpty()) {
                    takeHeader(line);
                    return true;
                }
                return headersComplete();
            case Part::ChunkSize: {
                bool number = false;
                const qint64 size = line.split(';').first().trimmed().toLongLong(&number, 16);
                if (!number || size < 0) return fail(QStringLiteral("分块格式错误"));
                if (size == 0) {
                    part_ = Part::Trailers;
                } else if (size > limits_.maxPageBytes - body_.size()) {
                    return fail(tooLarge());
                } else {
                    chunkLeft_ = size;
                    part_ = Part::ChunkData;
                }
                return true;
            }
            case Part::ChunkEnd:
                if (!line.isEmpty()) return fail(QStringLiteral("分块格式错误"));
                part_ = Part::ChunkSize;
                return true;
            case Part::Trailers:
                if (line.isEmpty()) return pageComplete();
                return true;
            case Part::Body:
            case Part::ChunkData:
                break;
        }
        return true;
    }

    void takeHeader(const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "location") {
            location_ = value;
        } else if (name == "content-type") {
            contentType_ = value;
        } else if (name == "content-length") {
            bool number = false;
            const qint64 length = value.toLongLong(&number);
            contentLength_ = number && length >= 0 ? length : -1;
        } else if (name == "transfer-encoding") {
            chunked_ = value.toLower().contains("chunked");
        }
    }

    bool headersComplete() {
        if (status_ >= 100 && status_ < 200) {
            // An interim answer; the real one follows.
            part_ = Part::StatusLine;
            location_.clear();
            contentType_.clear();
            contentLength_ = -1;
            chunked_ = false;
            return true;
        }
        if (status_ == 301 || status_ == 302 || status_ == 303 || status_ == 307 ||
            status_ == 308) {
            return followRedirect();
        }
        if (status_ < 200 || status_ > 299) return fail(QStringLiteral("HTTP %1").arg(status_));
        if (chunked_) {
            contentLength_ = -1;
            part_ = Part::ChunkSize;
            return true;
        }
        if (contentLength_ > limits_.maxPageBytes) return fail(tooLarge());
        part_ = Part::Body;
        if (contentLength_ == 0 || status_ == 204) return pageComplete();
        return true;
    }

    void connectionClosed() {
        if (!socket_) return;
        // Without a length the page ends with the connection; otherwise it was cut.
        readAnswer();
        if (!socket_) return;
        if (part_ == Part::Body && contentLength_ < 0) {
            pageComplete();
        } else {
            fail(QStringLiteral("应答不完整"));
        }
    }

    QString tooLarge() const {
        return QStringLiteral("页面超过 %1 KB").arg(limits_.maxPageBytes / 1024);
    }

    bool followRedirect() {
        const QUrl location = QUrl::fromEncoded(location_);
        const QUrl target = url_.resolved(location);
        if (location_.isEmpty() || !target.isValid() || !IsWebScheme(target.scheme()) ||
            target.host().isEmpty()) {
            return fail(QStringLiteral("转向的地址无效"));
        }
        if (redirectsFollowed_ >= limits_.maxRedirects) {
            return fail(QStringLiteral("转向超过 %1 次").arg(limits_.maxRedirects));
        }
        ++redirectsFollowed_;
        request(target);
        return false;
    }

    bool pageComplete() {
        dropSocket();
        const HtmlDocument document(DecodeMobileLookupPage(body_, contentType_));
        body_.clear();
        if (!document.isParsed()) return finish(QStringLiteral("页面结构超出读取限度"), {});
        const std::optional<QString> mobile = document.innerTextById("txtMobile");
        if (!mobile) return finish(QStringLiteral("页面中没有查询结果"), {});
        MobileLookupFields fields;
        fields.mobile = OneLine(*mobile);
        const std::array<std::pair<const char*, QString*>, 5> rows = {{
            {"txtProvince", &fields.province},
            {"txtCity", &fields.city},
            {"txtAreaCode", &fields.areaCode},
            {"txtPostCode", &fields.postCode},
            {"txtCard", &fields.cardType},
        }};
        for (const auto& [id, value] : rows) {
            *value = OneLine(document.innerTextById(id).value_or(QString()));
        }
        return finish({}, fields);
    }

    void dropSocket() {
        if (!socket_) return;
        disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }

    bool fail(const QString& problem) {
        dropSocket();
        body_.clear();
        return finish(problem, {});
    }

    bool finish(const QString& problem, const MobileLookupFields& fields) {
        done_(problem, fields);
        // Ending the thread destroys this object and its socket with it.
        thread()->quit();
        return false;
    }

    QUrl url_;
    MobileLookupLimits limits_;
    MobileLookupFetchDone done_;
    QSslSocket* socket_ = nullptr;
    int redirectsFollowed_ = 0;

    Part part_ = Part::StatusLine;
    QByteArray line_;
    qint64 headerBytes_ = 0;
    int headerLines_ = 0;
    int status_ = 0;
    QByteArray location_;
    QByteArray contentType_;
    qint64 contentLength_ = -1;
    bool chunked_ = false;
    qint64 chunkLeft_ = 0;
    QByteArray body_;
};

}  // namespace

QString DecodeMobileLookupPage(QByteArrayView bytes, QByteArrayView contentTypeHeader) {
    return DecodeHtmlPage(bytes, contentTypeHeader, "GB18030");
}

}  // namespace quillot

// The entry the program finds when it loads this library for an online lookup.
QObject* quillot_start_mobile_lookup_fetch(const QUrl& url,
                                           const quillot::MobileLookupLimits& limits,
                                           const quillot::MobileLookupFetchDone& done) {
    auto* fetch = new quillot::PageFetch(url, limits, done);
    fetch->start();
    return fetch;
}
