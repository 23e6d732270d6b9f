// Hands each worker thread its own DbSession (created on first use, closed when the thread ends).
#pragma once

#include "server/db/DbSession.h"

#include <mutex>

namespace appserver {

class ThreadSessions
{
public:
    explicit ThreadSessions(DatabaseSettings settings);
    DbSession &current();
    // Closes the calling thread's session now (before Qt is torn down on the main thread).
    void releaseCurrent();
    const DatabaseSettings &settings() const { return settings_; }

private:
    DatabaseSettings settings_;
    std::mutex sqliteWriters_;
};

} // namespace appserver
