#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the lookup and CalDAV tests: answers each
// request as its handler says, including the hostile answers (never answering, an
// endless chunked body, an endless header line, a slow drip), and counts what it
// managed to send.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <utility>

namespace quillot::testing {

// What the server does with one request.
struct Answer {
    enum class Stream {
        None,            // the body as given
        EndlessChunked,  // after the headers, chunks of 'x' for as long as they are taken
        EndlessHeader,   // a header line that never ends
        Drip,            // a body announced long, then one byte a second
    };
    int status = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "text/html";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool sendContentLength = true;
    bool silent = false;        // read the request and never answer
    int delayMilliseconds = 0;  // answer this much later
    Stream stream = Stream::None;
    // When set, sent byte for byte in place of all of the above, and the connection closed.
    QByteArray raw;
};

inline Answer Page(const QByteArray& body, const QByteArray& contentType = "text/html") {
    Answer answer;
    answer.body = body;
    answer.contentType = contentType;
    return answer;
}

inline Answer Redirect(const QByteArray& location) {
    Answer answer;
    answer.status = 302;
    answer.reason = "Found";
    answer.headers.append({"Location", location});
    return answer;
}

inline Answer Raw(const QByteArray& bytes) {
    Answer answer;
    answer.raw = bytes;
    return answer;
}

inline Answer Endless(Answer::Stream stream) {
    Answer answer;
    answer.stream = stream;
    return answer;
}

// A page of the lookup service's shape with the six answer elements.
inline QByteArray LookupPage(const QString& mobile, const QString& province, const QString& city,
                             const QString& areaCode, const QString& postCode,
                             const QString& card) {
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                           "<span id=\"txtMobile\">%1</span><span id=\"txtProvince\">%2</span>"
                           "<span id=\"txtCity\">%3</span><span id=\"txtAreaCode\">%4</span>"
                           "<span id=\"txtPostCode\">%5</span><span id=\"txtCard\">%6</span>"
                           "</body></html>")
                .arg(mobile, province, city, areaCode, postCode, card))
        .toUtf8();
}

class LocalHttpServer : public QObject {
public:
    std::function<Answer(const QByteArray& target)> Handler;
    QList<QByteArray> Targets;
    // Bytes the clients' side took (written into the connection), all answers.
    qint64 BytesAccepted = 0;
    int OpenConnections = 0;
    int ConnectionsAccepted = 0;

    // On 127.0.0.1 unless told otherwise; only a server elsewhere may fail to listen.
    explicit LocalHttpServer(const QHostAddress& address = QHostAddress::LocalHost) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++OpenConnections;
                ++ConnectionsAccepted;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64 bytes) {
                    BytesAccepted += bytes;
                    Feed(socket);
                });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --OpenConnections;
                    socket->deleteLater();
                });
            }
        });
        if (!server_.listen(address, 0) && address == QHostAddress::LocalHost) {
            qFatal("cannot listen on 127.0.0.1");
        }
        port_ = server_.serverPort();
    }

    bool IsListening() const { return server_.isListening(); }

    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    quint16 Port() const { return port_; }
    void StopListening() { server_.close(); }

private:
    static constexpr qint64 kStreamPiece = 64 * 1024;

    void Read(QTcpSocket* socket) {
        // One request per connection, as "Connection: close" announces.
        if (socket->property("answered").toBool()) return;
        QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            socket->setProperty("request", buffer);
            return;
        }
        socket->setProperty("answered", true);
        const QByteArray target = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        Targets.append(target);
        const Answer answer = Handler ? Handler(target) : Answer{};
        if (answer.silent) return;
        if (!answer.raw.isEmpty()) {
            socket->write(answer.raw);
            socket->disconnectFromHost();
            return;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                              answer.reason + "\r\nContent-Type: " + answer.contentType + "\r\n";
        switch (answer.stream) {
            case Answer::Stream::EndlessHeader:
                socket->setProperty("stream", QByteArray(kStreamPiece, 'a'));
                socket->write(response + "X-Filler: ");
                return;
            case Answer::Stream::Drip: {
                socket->write(response + "Content-Length: 100000\r\n\r\n");
                auto* drip = new QTimer(socket);
                connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                drip->start(1000);
                return;
            }
            case Answer::Stream::EndlessChunked: {
                const QByteArray chunk(kStreamPiece, 'x');
                socket->setProperty("stream",
                                    QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                socket->write(response + "Transfer-Encoding: chunked\r\n\r\n");
                return;
            }
            case Answer::Stream::None:
                break;
        }
        if (answer.sendContentLength) {
            response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        }
        for (const auto& [name, value] : answer.headers) response += name + ": " + value + "\r\n";
        response += "Connection: close\r\n\r\n" + answer.body;
        QPointer<QTcpSocket> guarded(socket);
        auto send = [guarded, response] {
            if (!guarded) return;
            guarded->write(response);
            guarded->disconnectFromHost();
        };
        if (answer.delayMilliseconds > 0) {
            QTimer::singleShot(answer.delayMilliseconds, this, send);
        } else {
            send();
        }
    }

    // An endless answer goes on only as fast as the client takes it, so what was
    // written is what the client side accepted.
    void Feed(QTcpSocket* socket) {
        const QByteArray piece = socket->property("stream").toByteArray();
        if (piece.isEmpty() || socket->state() != QAbstractSocket::ConnectedState) return;
        if (socket->bytesToWrite() < kStreamPiece) socket->write(piece);
    }

    QTcpServer server_;
    quint16 port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
inline quint16 ClosedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen on 127.0.0.1");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace quillot::testing
