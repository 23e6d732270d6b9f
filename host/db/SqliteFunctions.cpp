#include "host/db/SqliteFunctions.h"

#include "host/db/JournalLists.h"

#include "host/db/PortugueseCollation.h"
#include "host/db/SubstringIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Lists held by open PARAM cursors. PARAM hands its text to SQLite without a copy, so when
// instr() receives exactly that buffer it knows the list and can reuse the cursor's index.
struct LiveList
{
    const void *bytes;
    int size;
    std::unique_ptr<KeyListSearch> search;  // built on first use
};

struct ConnectionState
{
    sqlite3 *db = nullptr;
    std::vector<LiveList *> lists;
};

std::mutex registeredMutex;
std::unordered_set<sqlite3 *> registeredConnections;

// ---- instr ----------------------------------------------------------------------------------

void destroySearch(void *p) { delete static_cast<KeyListSearch *>(p); }

void instrFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int haystackType = sqlite3_value_type(argv[0]);
    const int needleType = sqlite3_value_type(argv[1]);
    if (haystackType == SQLITE_NULL || needleType == SQLITE_NULL)
        return;  // NULL result, as the built-in
    if (haystackType == SQLITE_TEXT && needleType == SQLITE_TEXT) {
        auto *state = static_cast<ConnectionState *>(sqlite3_user_data(ctx));
        // sqlite3_value_blob on text gives the bytes as stored, without copying or terminating.
        const void *bytes = sqlite3_value_blob(argv[0]);
        const int size = sqlite3_value_bytes(argv[0]);
        const auto *key = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
        const std::string_view keyView(key ? key : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
        for (LiveList *list : state->lists) {
            if (list->bytes == bytes && list->size == size && bytes) {
                if (!list->search)
                    list->search = std::make_unique<KeyListSearch>(
                        std::string_view(static_cast<const char *>(bytes), size), true);
                sqlite3_result_int64(ctx, list->search->find(keyView));
                return;
            }
        }
        // A constant list (a bound parameter): SQLite keeps the aux data for as long as the value
        // stays the same, and drops it at once for values that change per row.
        auto *search = static_cast<KeyListSearch *>(sqlite3_get_auxdata(ctx, 0));
        if (!search) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
            if (!text) {
                sqlite3_result_error_nomem(ctx);
                return;
            }
            search = new KeyListSearch(std::string_view(text, sqlite3_value_bytes(argv[0])), true);
            sqlite3_set_auxdata(ctx, 0, search, destroySearch);
            search = static_cast<KeyListSearch *>(sqlite3_get_auxdata(ctx, 0));
            if (!search) {  // not kept: search the value directly
                sqlite3_result_int64(ctx, KeyListSearch::scan(std::string_view(text, sqlite3_value_bytes(argv[0])),
                                                              keyView, true));
                return;
            }
        }
        sqlite3_result_int64(ctx, search->find(keyView));
        return;
    }
    // Blobs and numbers: the built-in's rules (both blobs: bytes; otherwise both as text).
    if (haystackType == SQLITE_BLOB && needleType == SQLITE_BLOB) {
        const int hn = sqlite3_value_bytes(argv[0]);
        const int nn = sqlite3_value_bytes(argv[1]);
        const auto *h = static_cast<const char *>(sqlite3_value_blob(argv[0]));
        const auto *n = static_cast<const char *>(sqlite3_value_blob(argv[1]));
        sqlite3_result_int64(ctx, KeyListSearch::scan(std::string_view(h ? h : "", hn), std::string_view(n ? n : "", nn),
                                                      false));
        return;
    }
    sqlite3_value *a = sqlite3_value_dup(argv[0]);
    sqlite3_value *b = sqlite3_value_dup(argv[1]);
    const auto *h = a ? reinterpret_cast<const char *>(sqlite3_value_text(a)) : nullptr;
    const auto *n = b ? reinterpret_cast<const char *>(sqlite3_value_text(b)) : nullptr;
    if (h && n)
        sqlite3_result_int64(ctx, KeyListSearch::scan(std::string_view(h, sqlite3_value_bytes(a)),
                                                      std::string_view(n, sqlite3_value_bytes(b)), true));
    else
        sqlite3_result_error_nomem(ctx);
    sqlite3_value_free(a);
    sqlite3_value_free(b);
}

// ---- PARAM ----------------------------------------------------------------------------------

// Visible column 0 is PARAM; hidden column 1 (X) receives the argument of PARAM(x).
constexpr int kColParam = 0;
constexpr int kColArg = 1;

struct ParamTable
{
    sqlite3_vtab base;  // must be first
    ConnectionState *state;
};

struct ParamCursor
{
    sqlite3_vtab_cursor base;  // must be first
    ConnectionState *state;
    sqlite3_value *value;  // duplicated argument, may hold SQL NULL
    LiveList *live;        // registered while value is text
    int eof;
};

void releaseValue(ParamCursor *cur)
{
    if (cur->live) {
        auto &lists = cur->state->lists;
        lists.erase(std::remove(lists.begin(), lists.end(), cur->live), lists.end());
        delete cur->live;
        cur->live = nullptr;
    }
    sqlite3_value_free(cur->value);
    cur->value = nullptr;
}

int paramConnect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **ppVtab, char **)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(PARAM, X HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    auto *table = static_cast<ParamTable *>(sqlite3_malloc(sizeof(ParamTable)));
    if (!table)
        return SQLITE_NOMEM;
    std::memset(table, 0, sizeof *table);
    table->state = static_cast<ConnectionState *>(aux);
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    *ppVtab = &table->base;
    return SQLITE_OK;
}

int paramDisconnect(sqlite3_vtab *vtab)
{
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int paramBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    int argConstraint = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (c.iColumn != kColArg || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (!c.usable)  // the argument depends on a table not yet visited: another join order
            return SQLITE_CONSTRAINT;
        argConstraint = i;
    }
    if (argConstraint >= 0) {
        info->aConstraintUsage[argConstraint].argvIndex = 1;
        // omit: otherwise SQLite re-checks "X = arg", and for NULL "NULL = NULL" drops the row.
        info->aConstraintUsage[argConstraint].omit = 1;
        info->idxNum = 1;
    } else {
        info->idxNum = 0;  // bare "FROM PARAM": one row with PARAM = NULL
    }
    info->estimatedCost = 1.0;
    info->estimatedRows = 1;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    return SQLITE_OK;
}

int paramOpen(sqlite3_vtab *vtab, sqlite3_vtab_cursor **ppCursor)
{
    auto *cur = new (std::nothrow) ParamCursor{};
    if (!cur)
        return SQLITE_NOMEM;
    cur->state = reinterpret_cast<ParamTable *>(vtab)->state;
    *ppCursor = &cur->base;
    return SQLITE_OK;
}

int paramClose(sqlite3_vtab_cursor *base)
{
    auto *cur = reinterpret_cast<ParamCursor *>(base);
    releaseValue(cur);
    delete cur;
    return SQLITE_OK;
}

int paramFilter(sqlite3_vtab_cursor *base, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    auto *cur = reinterpret_cast<ParamCursor *>(base);
    releaseValue(cur);
    if (idxNum == 1 && argc >= 1) {
        cur->value = sqlite3_value_dup(argv[0]);
        if (!cur->value)
            return SQLITE_NOMEM;
        if (sqlite3_value_type(cur->value) == SQLITE_TEXT) {
            const void *bytes = sqlite3_value_text(cur->value);  // converts to UTF-8 and terminates once
            if (!bytes)
                return SQLITE_NOMEM;
            cur->live = new (std::nothrow) LiveList{bytes, sqlite3_value_bytes(cur->value), nullptr};
            if (!cur->live)
                return SQLITE_NOMEM;
            cur->state->lists.push_back(cur->live);
        }
    }
    cur->eof = 0;
    return SQLITE_OK;
}

int paramNext(sqlite3_vtab_cursor *base)
{
    reinterpret_cast<ParamCursor *>(base)->eof = 1;
    return SQLITE_OK;
}

int paramEof(sqlite3_vtab_cursor *base) { return reinterpret_cast<ParamCursor *>(base)->eof; }

int paramColumn(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int col)
{
    auto *cur = reinterpret_cast<ParamCursor *>(base);
    if ((col != kColParam && col != kColArg) || !cur->value) {
        sqlite3_result_null(ctx);
    } else if (cur->live) {
        // The buffer lives until the next xFilter/xClose: no copy per row, and instr() recognises it.
        sqlite3_result_text(ctx, static_cast<const char *>(cur->live->bytes), cur->live->size, SQLITE_STATIC);
    } else {
        sqlite3_result_value(ctx, cur->value);
    }
    return SQLITE_OK;
}

int paramRowid(sqlite3_vtab_cursor *, sqlite3_int64 *rowid)
{
    *rowid = 1;
    return SQLITE_OK;
}

sqlite3_module makeParamModule()
{
    sqlite3_module m;
    std::memset(&m, 0, sizeof m);
    m.xCreate = nullptr;  // eponymous-only: no CREATE VIRTUAL TABLE
    m.xConnect = paramConnect;
    m.xBestIndex = paramBestIndex;
    m.xDisconnect = paramDisconnect;
    m.xDestroy = paramDisconnect;
    m.xOpen = paramOpen;
    m.xClose = paramClose;
    m.xFilter = paramFilter;
    m.xNext = paramNext;
    m.xEof = paramEof;
    m.xColumn = paramColumn;
    m.xRowid = paramRowid;
    return m;
}

const sqlite3_module kParamModule = makeParamModule();

int compareNames(void *, int sizeA, const void *a, int sizeB, const void *b)
{
    return ComparePortuguese(std::string_view(static_cast<const char *>(a), static_cast<std::size_t>(sizeA)),
                             std::string_view(static_cast<const char *>(b), static_cast<std::size_t>(sizeB)));
}

// Called by SQLite when the connection closes (instr is replaced or the handle goes away).
void destroyState(void *p)
{
    auto *state = static_cast<ConnectionState *>(p);
    {
        std::lock_guard lock(registeredMutex);
        registeredConnections.erase(state->db);
    }
    delete state;
}

// journal_list(code): the group's codes as the journal's JSON list, sorted (JournalLists.h). The
// codes are gathered in the aggregate's context and encoded once at the end.
void journalListStep(sqlite3_context *context, int, sqlite3_value **argv)
{
    auto **codes = static_cast<std::vector<std::string> **>(sqlite3_aggregate_context(context, sizeof(void *)));
    if (!codes) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!*codes)
        *codes = new std::vector<std::string>;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (text)
        (*codes)->emplace_back(text, static_cast<size_t>(sqlite3_value_bytes(argv[0])));
}

void journalListFinal(sqlite3_context *context)
{
    auto **codes = static_cast<std::vector<std::string> **>(sqlite3_aggregate_context(context, 0));
    std::vector<std::string> none;
    const std::string json = journalJsonList(codes && *codes ? std::move(**codes) : std::move(none));
    if (codes)
        delete *codes;
    sqlite3_result_text(context, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
}

}  // namespace

int registerSqliteFunctions(sqlite3 *db)
{
    {
        std::lock_guard lock(registeredMutex);
        if (!registeredConnections.insert(db).second)
            return SQLITE_OK;
    }
    auto *state = new ConnectionState;
    state->db = db;
    int rc = sqlite3_create_module_v2(db, "PARAM", &kParamModule, state, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "instr", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, state,
                                        instrFunction, nullptr, nullptr, destroyState);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "journal_list", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr,
                                        journalListStep, journalListFinal, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(db, kNameCollation, SQLITE_UTF8, nullptr, compareNames, nullptr);
    if (rc != SQLITE_OK) {
        std::lock_guard lock(registeredMutex);
        registeredConnections.erase(db);
        // The module may already point at state; leaving it allocated is safer than a dangling pointer.
    }
    return rc;
}
