// Key lists and selections as the client's selection groups send them: 'k1','k2',...
#pragma once

#include <QString>
#include <QStringList>

namespace appserver {

// A choice of rows: all of them, or the listed keys (possibly none).
struct Selection
{
    bool all = false;
    QStringList keys;  // without duplicates, in list order; unused when all
    bool none() const { return !all && keys.isEmpty(); }
};

// Parses a key list strictly (host/keys/KeyList.h): empty, or keys in single quotes joined by commas, each key
// 1..maxKeyLength characters without quotes, commas or control characters.
// Throws RpcError(kInvalidParams) naming `what` ("fornecedores", "municípios").
QStringList parseKeyList(const QString &text, int maxKeyLength, const char *what);

// Selection value: "T" means all, anything else is a key list.
Selection parseSelectionValue(const QString &value, int maxKeyLength, const char *what);

// Selection pair: all-flag "T" means all (the list is not read); "" means the key list.
Selection parseSelectionPair(const QString &keyList, const QString &allFlag, int maxKeyLength,
                             const char *what);

} // namespace appserver
