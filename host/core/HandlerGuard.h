#pragma once
// The boundary between Qt and our handlers: a handler run from a signal or an event must not let an
// exception unwind into Qt. EAbort ends the handler silently (the user was already told); any other
// failure is shown as an error message through the modal-interaction seam.
#include <functional>

// Runs handler; returns false when it ended with an exception.
bool RunHandler(const std::function<void()> &handler);
