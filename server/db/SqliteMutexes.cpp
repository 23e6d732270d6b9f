/*
 * Supplies SQLite with mutexes built on pthreads. useSpinningSqliteMutexes() registers a table of
 * the functions here, and SQLite then does all its locking through them. The sqlite3_mutex
 * pointers it holds are really Mutex objects, either heap ones or entries of a static array that
 * live as long as the process.
 */
#include "server/db/SqliteMutexes.h"

#include <new>
#include <pthread.h>
#include <sqlite3.h>

namespace appserver {

namespace {

struct Mutex
{
    pthread_mutex_t mutex;
};

// SQLite's static mutexes, by their type number (SQLITE_MUTEX_STATIC_MAIN and up).
constexpr int kStaticCount = 32;
Mutex staticMutexes[kStaticCount];

void initialise(Mutex &m, bool recursive)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // An adaptive mutex deadlocks when its owner locks it again, so mutexes SQLite asks to be
    // recursive get the recursive kind instead.
    pthread_mutexattr_settype(&attributes, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m.mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

int mutexInit()
{
    // SQLite may initialise again after a shutdown; mutexEnd() leaves the static mutexes intact,
    // so they must not be set up twice.
    static bool done = false;
    if (!done) {
        for (Mutex &m : staticMutexes)
            initialise(m, false);
        done = true;
    }
    return SQLITE_OK;
}

int mutexEnd() { return SQLITE_OK; }

sqlite3_mutex *mutexAlloc(int type)
{
    Mutex *m = nullptr;
    switch (type) {
    case SQLITE_MUTEX_FAST:
    case SQLITE_MUTEX_RECURSIVE:
        m = new (std::nothrow) Mutex;
        if (m)
            initialise(*m, type == SQLITE_MUTEX_RECURSIVE);
        break;
    default:
        if (type < 0 || type >= kStaticCount)
            return nullptr;
        // The type number is the index; 0 and 1 are the two dynamic kinds, so those slots stay
        // unused.
        m = &staticMutexes[type];
        break;
    }
    return reinterpret_cast<sqlite3_mutex *>(m);
}

void mutexFree(sqlite3_mutex *p)
{
    auto *m = reinterpret_cast<Mutex *>(p);
    // Static mutexes were not allocated with new and must survive.
    if (m >= staticMutexes && m < staticMutexes + kStaticCount)
        return;
    pthread_mutex_destroy(&m->mutex);
    delete m;
}

void mutexEnter(sqlite3_mutex *p) { pthread_mutex_lock(&reinterpret_cast<Mutex *>(p)->mutex); }

int mutexTry(sqlite3_mutex *p)
{
    return pthread_mutex_trylock(&reinterpret_cast<Mutex *>(p)->mutex) == 0 ? SQLITE_OK : SQLITE_BUSY;
}

void mutexLeave(sqlite3_mutex *p) { pthread_mutex_unlock(&reinterpret_cast<Mutex *>(p)->mutex); }

} // namespace

bool useSpinningSqliteMutexes()
{
    // The held/not-held checks are only used by SQLite's debugging builds; none is given, as in
    // SQLite's own release builds.
    static const sqlite3_mutex_methods methods = {mutexInit, mutexEnd,   mutexAlloc, mutexFree, mutexEnter,
                                                  mutexTry,  mutexLeave, nullptr,    nullptr};
    return sqlite3_config(SQLITE_CONFIG_MUTEX, &methods) == SQLITE_OK;
}

} // namespace appserver
