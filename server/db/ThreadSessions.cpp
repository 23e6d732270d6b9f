/*
 * Keeps one DbSession per thread in a thread_local slot, built by the first current() on that
 * thread, while sessions of the same owner share its SQLite writer mutex.
 */
#include "server/db/ThreadSessions.h"

#include <memory>

namespace appserver {

namespace {
struct Slot
{
    const ThreadSessions *owner = nullptr;
    std::unique_ptr<DbSession> session;
};
thread_local Slot slot;
// Qt connection names are process-wide, so numbers are never shared between threads or owners.
std::atomic<int> sessionCounter{0};
} // namespace

ThreadSessions::ThreadSessions(DatabaseSettings settings) : settings_(std::move(settings)) {}

DbSession &ThreadSessions::current()
{
    // A thread switching to another ThreadSessions loses its previous session here, and references
    // to it become invalid.
    if (!slot.session || slot.owner != this) {
        slot.session.reset();
        const QString name = QStringLiteral("erp-appserver-%1").arg(sessionCounter.fetch_add(1));
        slot.session = std::make_unique<DbSession>(settings_, &sqliteWriters_, name);
        slot.owner = this;
    }
    return *slot.session;
}

void ThreadSessions::releaseCurrent()
{
    if (slot.owner == this) {
        slot.session.reset();
        slot.owner = nullptr;
    }
}

} // namespace appserver
