// C interface to KeyListSearch (host/db/SubstringIndex.h) for the database-server plug-ins, whose
// glue is C (PostgreSQL) or must not let C++ exceptions cross into the server.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ErpKeyList ErpKeyList;

// Copies the list; NULL when out of memory. textMode: positions count UTF-8 characters.
ErpKeyList *erp_keylist_new(const char *bytes, size_t size, int textMode);
void erp_keylist_free(ErpKeyList *list);
// 1-based position of the first occurrence of key (1 for an empty key, 0 when absent); -1 when out
// of memory.
long long erp_keylist_find(ErpKeyList *list, const char *key, size_t keySize);
// The copied list, to tell whether a later argument is the same list.
int erp_keylist_equals(const ErpKeyList *list, const char *bytes, size_t size);

#ifdef __cplusplus
}
#endif
