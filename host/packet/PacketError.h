#pragma once
// Failure to read or write a data packet; the message is user-facing Portuguese.
#include <QString>
#include <stdexcept>

class PacketError : public std::runtime_error {
public:
    explicit PacketError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};
