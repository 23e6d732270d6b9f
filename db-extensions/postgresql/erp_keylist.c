// erp_keylist_instr(list, key): the result of strpos(list, key), with the list indexed once per
// call site instead of scanned for every row. The index lives in the call site's fn_extra for the
// statement's execution. An argument the planner knows to be constant for the execution (a
// constant or a bound parameter) is indexed once; any other list is compared with the cached one
// on each call and re-indexed when it changed.
#include "postgres.h"

#include "fmgr.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/fmgrprotos.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"

#include "db-extensions/KeyListBridge.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(erp_keylist_instr);

typedef struct CallSite
{
    MemoryContextCallback freeList;
    ErpKeyList *list;
    bool listIsStable;  // the list argument cannot change during this execution
    bool indexable;     // encoding and collation where a byte search gives strpos's answer
} CallSite;

static void freeCallSite(void *arg)
{
    CallSite *site = (CallSite *) arg;
    if (site->list)
        erp_keylist_free(site->list);
    site->list = NULL;
}

// UTF-8 (positions count characters) or a single-byte encoding (positions count bytes), under a
// deterministic collation (strpos refuses the others, and then so do we, through strpos itself).
static bool indexableHere(Oid collation)
{
    if (!OidIsValid(collation) || !get_collation_isdeterministic(collation))
        return false;
    return GetDatabaseEncoding() == PG_UTF8 || pg_database_encoding_max_length() == 1;
}

static CallSite *callSite(FunctionCallInfo fcinfo)
{
    CallSite *site = (CallSite *) fcinfo->flinfo->fn_extra;
    if (site == NULL) {
        site = (CallSite *) MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(CallSite));
        site->listIsStable = get_fn_expr_arg_stable(fcinfo->flinfo, 0);
        site->indexable = indexableHere(PG_GET_COLLATION());
        site->freeList.func = freeCallSite;
        site->freeList.arg = site;
        MemoryContextRegisterResetCallback(fcinfo->flinfo->fn_mcxt, &site->freeList);
        fcinfo->flinfo->fn_extra = site;
    }
    return site;
}

Datum erp_keylist_instr(PG_FUNCTION_ARGS)
{
    CallSite *site = callSite(fcinfo);
    text *list;
    text *key;
    long long position;

    if (!site->indexable)
        return DirectFunctionCall2Coll(textpos, PG_GET_COLLATION(), PG_GETARG_DATUM(0), PG_GETARG_DATUM(1));
    key = PG_GETARG_TEXT_PP(1);
    if (site->list == NULL || !site->listIsStable) {
        list = PG_GETARG_TEXT_PP(0);
        if (site->list == NULL
            || !erp_keylist_equals(site->list, VARDATA_ANY(list), VARSIZE_ANY_EXHDR(list))) {
            if (site->list)
                erp_keylist_free(site->list);
            site->list = erp_keylist_new(VARDATA_ANY(list), VARSIZE_ANY_EXHDR(list), GetDatabaseEncoding() == PG_UTF8);
            if (site->list == NULL)
                ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
        }
    }
    position = erp_keylist_find(site->list, VARDATA_ANY(key), VARSIZE_ANY_EXHDR(key));
    if (position < 0)
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
    PG_RETURN_INT32((int32) position);
}
