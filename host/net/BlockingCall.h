#pragma once
// Runs a blocking piece of work (a network request) on a worker thread while the calling UI
// thread waits in a local event loop that excludes user input: the call stays synchronous for
// the caller, but timers run and windows repaint (the wait animation keeps moving).
#include <functional>

// Returns when work has finished; an exception thrown by work is rethrown here. Off the
// application's main thread, or without an application object, work simply runs inline.
void RunKeepingUiAlive(const std::function<void()> &work);
