#pragma once
// Every result of the application server passes through CheckResultServ right after the call.
#include <QVariant>
#include <stdexcept>

#include "host/core/RemoteResult.h"

// A rejected server result raised without having been shown (CheckResultServ with showMessage false);
// the host's error handling shows its message.
class ERemoteFailure : public std::runtime_error {
public:
    explicit ERemoteFailure(const RemoteFailure &failure);
    const RemoteFailure &failure() const { return failure_; }

private:
    RemoteFailure failure_;
};

// The payload of result. When result is a RemoteFailure: with showMessage (every caller passes
// true) the server's message is shown as an error and EAbort is thrown, so the host shows nothing
// twice; without it ERemoteFailure is thrown. helpContext is reserved (0: none).
QVariant CheckResultServ(const QVariant &result, bool showMessage = true, int helpContext = 0);

// The text the user sees for a failure: the server's message, or a generic text naming the code.
QString RemoteFailureText(const RemoteFailure &failure);
