// libFuzzer entry for the key-list parser: any text either parses into keys that obey the rules
// (non-empty, no quote, comma or control character, within the length, no repeats) and read back
// the same when joined again, or is refused with an invalid-params error.
#include "server/module/KeyList.h"
#include "server/rpc/RpcError.h"

#include <QSet>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int maxLength = 1 + data[0] % 24;  // the first byte picks the key width
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QStringList keys;
    try {
        keys = appserver::parseKeyList(text, maxLength, "chaves");
    } catch (const appserver::RpcError &e) {
        if (e.code() != appserver::kInvalidParams)
            std::abort();
        return 0;
    }
    QSet<QString> seen;
    for (const QString &key : keys) {
        if (key.isEmpty() || key.toUcs4().size() > maxLength || seen.contains(key))
            std::abort();
        for (const QChar c : key)
            if (c == u'\'' || c == u',' || c.unicode() < 0x20 || c.unicode() == 0x7f)
                std::abort();
        seen.insert(key);
    }
    const QString joined = keys.isEmpty() ? QString() : QStringLiteral("'") + keys.join(QStringLiteral("','")) + u'\'';
    if (appserver::parseKeyList(joined, maxLength, "chaves") != keys)
        std::abort();
    return 0;
}
