#pragma once
// A failure to reach or talk to the application server (refused, timeout, malformed answer).
// The message is for the user and names the server's host and port.
#include <QString>
#include <stdexcept>

class ENetConnectionError : public std::runtime_error {
public:
    ENetConnectionError(const QString &message, const QString &host, int port)
        : std::runtime_error(message.toStdString()), host_(host), port_(port) {}
    const QString &host() const { return host_; }
    int port() const { return port_; }

private:
    QString host_;
    int port_;
};
