// Firebird UDR module erp_keylist: INSTR(list, key) with the result of POSITION(key IN list), the list
// a BLOB of UTF-8 text (declared binary, see host/db/KeyListFunctions.cpp) and the key UTF8, answered
// from an index of the list that is kept while the calls
// get the same list. Reading the BLOB is what a row would otherwise cost, so the list is named by
// its BLOB id within its transaction: a temporary BLOB (a bound parameter, or what PSQL passes
// along) is never changed once written, and its id is not reused by the same transaction. Other
// BLOBs (table columns) are read on every call and compared with the cached list.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>

#include "db-extensions/KeyListBridge.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <memory>
#include <mutex>
#include <string>

namespace {

using Firebird::IExternalContext;
using Firebird::ThrowStatusWrapper;

// The id of the transaction the call runs in.
ISC_INT64 transactionId(ThrowStatusWrapper *status, Firebird::ITransaction *tra)
{
    const unsigned char items[] = {isc_info_tra_id};
    unsigned char buffer[32];
    tra->getInfo(status, sizeof items, items, sizeof buffer, buffer);
    if (buffer[0] != isc_info_tra_id)
        return -1;
    const int length = buffer[1] | (buffer[2] << 8);
    ISC_INT64 id = 0;
    for (int i = length - 1; i >= 0; --i)
        id = (id << 8) | buffer[3 + i];
    return id;
}

void readBlob(ThrowStatusWrapper *status, IExternalContext *context, Firebird::ITransaction *tra, ISC_QUAD id,
              std::string *out)
{
    Firebird::IAttachment *att = context->getAttachment(status);
    Firebird::IBlob *blob = att->openBlob(status, tra, &id, 0, nullptr);
    out->clear();
    char buffer[32768];
    try {
        for (;;) {
            unsigned length = 0;
            const int rc = blob->getSegment(status, sizeof buffer, buffer, &length);
            if (rc == Firebird::IStatus::RESULT_NO_DATA)
                break;
            out->append(buffer, length);
        }
        blob->close(status);
    } catch (...) {
        blob->release();
        throw;
    }
}

struct KeyListDeleter
{
    void operator()(ErpKeyList *l) const { erp_keylist_free(l); }
};

struct CachedList
{
    ISC_INT64 transaction = -1;
    ISC_QUAD id{};
    std::unique_ptr<ErpKeyList, KeyListDeleter> list;
};
constexpr std::size_t kCachedLists = 4;

}  // namespace

FB_UDR_BEGIN_FUNCTION(instr)
    FB_UDR_CONSTRUCTOR
    {
        Firebird::IMessageMetadata *in = metadata->getInputMetadata(status);
        listOffset = in->getOffset(status, 0);
        listNullOffset = in->getNullOffset(status, 0);
        keyOffset = in->getOffset(status, 1);
        keyNullOffset = in->getNullOffset(status, 1);
        in->release();
        Firebird::IMessageMetadata *out = metadata->getOutputMetadata(status);
        resultOffset = out->getOffset(status, 0);
        resultNullOffset = out->getNullOffset(status, 0);
        out->release();
    }

    FB_UDR_EXECUTE_FUNCTION
    {
        auto *inBytes = reinterpret_cast<unsigned char *>(in);
        auto *outBytes = reinterpret_cast<unsigned char *>(out);
        auto *resultNull = reinterpret_cast<ISC_SHORT *>(outBytes + resultNullOffset);
        if (*reinterpret_cast<ISC_SHORT *>(inBytes + listNullOffset) || *reinterpret_cast<ISC_SHORT *>(inBytes + keyNullOffset)) {
            *resultNull = FB_TRUE;
            return;
        }
        ISC_QUAD id;
        std::memcpy(&id, inBytes + listOffset, sizeof id);
        ISC_USHORT keyLength;
        std::memcpy(&keyLength, inBytes + keyOffset, sizeof keyLength);
        const char *key = reinterpret_cast<const char *>(inBytes + keyOffset + sizeof(ISC_USHORT));

        Firebird::ITransaction *tra = context->getTransaction(status);
        const ISC_INT64 traId = transactionId(status, tra);
        std::lock_guard<std::mutex> lock(mutex);
        // One instance serves every INSTR of a statement (a list of states and one of
        // municipalities, alternating row by row): a few lists are kept, the last used first.
        // High word 0: a temporary BLOB, not yet stored in a table.
        auto hit = lists.end();
        if (id.gds_quad_high == 0 && traId >= 0) {
            for (auto it = lists.begin(); it != lists.end(); ++it)
                if (it->transaction == traId && std::memcmp(&it->id, &id, sizeof id) == 0) {
                    hit = it;
                    break;
                }
        }
        if (hit == lists.end()) {
            readBlob(status, context, tra, id, &scratch);
            for (auto it = lists.begin(); it != lists.end(); ++it)
                if (erp_keylist_equals(it->list.get(), scratch.data(), scratch.size())) {
                    hit = it;
                    break;
                }
            if (hit == lists.end()) {
                CachedList entry;
                entry.list.reset(erp_keylist_new(scratch.data(), scratch.size(), 1));
                if (!entry.list)
                    throw std::bad_alloc();
                if (lists.size() >= kCachedLists)
                    lists.pop_back();
                lists.insert(lists.begin(), std::move(entry));
                hit = lists.begin();
            }
            hit->transaction = traId;
            hit->id = id;
        }
        if (hit != lists.begin()) {
            std::rotate(lists.begin(), hit, hit + 1);
            hit = lists.begin();
        }
        ErpKeyList *list = hit->list.get();
        const long long position = erp_keylist_find(list, key, keyLength);
        if (position < 0)
            throw std::bad_alloc();
        *reinterpret_cast<ISC_LONG *>(outBytes + resultOffset) = static_cast<ISC_LONG>(position);
        *resultNull = FB_FALSE;
    }

    unsigned listOffset = 0, listNullOffset = 0, keyOffset = 0, keyNullOffset = 0, resultOffset = 0, resultNullOffset = 0;
    std::mutex mutex;
    std::vector<CachedList> lists;
    std::string scratch;
FB_UDR_END_FUNCTION

FB_UDR_IMPLEMENT_ENTRY_POINT
