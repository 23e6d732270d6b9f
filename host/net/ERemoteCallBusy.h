#pragma once
// A remote call refused because another one is still waiting for its answer on the same thread:
// while a call waits, timers and queued calls still run, and one of them must not start a second
// call that would interleave with the first or re-enter a screen in the middle of its save.
// Nothing was sent; the message is for the user.
#include <QString>
#include <stdexcept>

class ERemoteCallBusy : public std::runtime_error {
public:
    explicit ERemoteCallBusy(const QString &message) : std::runtime_error(message.toStdString()) {}
};
