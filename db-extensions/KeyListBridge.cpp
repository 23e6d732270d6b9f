/*
 * Wraps a KeyListSearch in an opaque handle for C callers; creation and search catch every C++
 * exception and return null or -1 instead.
 */
#include "db-extensions/KeyListBridge.h"

#include "host/db/SubstringIndex.h"

#include <cstring>
#include <new>

struct ErpKeyList
{
    KeyListSearch search;
};

ErpKeyList *erp_keylist_new(const char *bytes, size_t size, int textMode)
{
    try {
        return new ErpKeyList{KeyListSearch(std::string_view(bytes, size), textMode != 0)};
    } catch (...) {
        return nullptr;
    }
}

void erp_keylist_free(ErpKeyList *list)
{
    delete list;
}

long long erp_keylist_find(ErpKeyList *list, const char *key, size_t keySize)
{
    try {
        return list->search.find(std::string_view(key, keySize));
    } catch (...) {
        return -1;
    }
}

int erp_keylist_equals(const ErpKeyList *list, const char *bytes, size_t size)
{
    const std::string_view text = list->search.text();
    // Equal sizes are required before memcmp, so it stays within both buffers; empty lists match
    // without it.
    return text.size() == size && (size == 0 || std::memcmp(text.data(), bytes, size) == 0);
}
