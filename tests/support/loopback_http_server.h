// A small HTTP server on the loopback address, run by the test's own event loop: the code under
// test runs a local event loop while it waits, and the server answers from inside it.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace keldra::test {

class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_,
                         [this] { on_connection(); });
        listening_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    bool is_listening() const { return listening_; }
    QUrl url(const QByteArray& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2")
                        .arg(server_.serverPort())
                        .arg(QString::fromLatin1(path)));
    }

    // Answers GET `path` with `status` and `body`, announcing the body's length.
    void serve(const QByteArray& path, const QByteArray& body, int status = 200) {
        answers_[path] = {status_line(status) + "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body,
                          true};
    }
    // Answers with a body whose end only the closed connection tells.
    void serve_without_length(const QByteArray& path, const QByteArray& body) {
        answers_[path] = {status_line(200) + "Connection: close\r\n\r\n" + body, false};
    }
    // Answers with a redirect to `location`.
    void redirect(const QByteArray& path, const QByteArray& location, int status = 302) {
        answers_[path] = {
            status_line(status) + "Location: " + location + "\r\nContent-Length: 0\r\n\r\n", true};
    }
    // Accepts the request and never answers.
    void stay_silent(const QByteArray& path) { answers_[path] = {}; }

    // The request heads received so far, in order.
    const QList<QByteArray>& requests() const { return requests_; }

private:
    static QByteArray status_line(int status) {
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    }

    void on_connection() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(&server_);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { on_data(*socket); });
        }
    }

    // Answers each complete request head; a connection stays open for more requests unless the
    // answer's end is the connection's end.
    void on_data(QTcpSocket& socket) {
        QByteArray& received = pending_[&socket];
        received += socket.readAll();
        for (qsizetype head_end = received.indexOf("\r\n\r\n"); head_end >= 0;
             head_end = received.indexOf("\r\n\r\n")) {
            const QByteArray head = received.left(head_end);
            received.remove(0, head_end + 4);
            requests_.append(head);
            const QList<QByteArray> request_line = head.left(head.indexOf("\r\n")).split(' ');
            const QByteArray path = request_line.size() > 1 ? request_line.at(1) : QByteArray();
            const Answer answer =
                answers_.value(path, {status_line(404) + "Content-Length: 0\r\n\r\n", true});
            if (answer.bytes.isEmpty()) {
                return;
            }
            socket.write(answer.bytes);
            if (!answer.keeps_connection) {
                socket.disconnectFromHost();
                return;
            }
        }
    }

    struct Answer {
        QByteArray bytes;             // empty: never answer
        bool keeps_connection = true; // false: the answer ends with the connection
    };

    QTcpServer server_;
    bool listening_ = false;
    QMap<QByteArray, Answer> answers_;
    QMap<QTcpSocket*, QByteArray> pending_;
    QList<QByteArray> requests_;
};

} // namespace keldra::test
