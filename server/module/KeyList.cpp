#include "server/module/KeyList.h"

#include "server/rpc/RpcError.h"

#include <QSet>

namespace appserver {

namespace {

[[noreturn]] void refuse(const char *what, qsizetype position, const char *detail)
{
    throw RpcError(kInvalidParams,
                   std::string("Lista de ") + what
                       + " inválida: informe as chaves entre apóstrofos, separadas por vírgulas ('chave1','chave2').",
                   std::string(detail) + " at character " + std::to_string(position + 1));
}

} // namespace

QStringList parseKeyList(const QString &text, int maxKeyLength, const char *what)
{
    QStringList keys;
    QSet<QString> seen;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool first = true;
    while (i < n) {
        if (!first) {
            if (text[i] != u',')
                refuse(what, i, "expected a comma");
            ++i;
        }
        first = false;
        if (i >= n || text[i] != u'\'')
            refuse(what, i, "expected an opening quote");
        const qsizetype start = ++i;
        while (i < n && text[i] != u'\'') {
            const QChar c = text[i];
            if (c == u',' || c.unicode() < 0x20 || c.unicode() == 0x7f)
                refuse(what, i, "comma or control character inside a key");
            ++i;
        }
        if (i >= n)
            refuse(what, i, "missing closing quote");
        const QString key = text.mid(start, i - start);
        ++i;
        if (key.isEmpty())
            refuse(what, start, "empty key");
        if (key.toUcs4().size() > maxKeyLength)
            refuse(what, start, "key longer than allowed");
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    return keys;
}

Selection parseSelectionValue(const QString &value, int maxKeyLength, const char *what)
{
    if (value == QLatin1String("T"))
        return {true, {}};
    return {false, parseKeyList(value, maxKeyLength, what)};
}

Selection parseSelectionPair(const QString &keyList, const QString &allFlag, int maxKeyLength,
                             const char *what)
{
    if (allFlag == QLatin1String("T"))
        return {true, {}};
    if (!allFlag.isEmpty())
        throw RpcError(kInvalidParams,
                       std::string("Indicador de todos os ") + what + " inválido: use \"T\" ou vazio.",
                       "all-flag must be \"T\" or empty");
    return {false, parseKeyList(keyList, maxKeyLength, what)};
}

} // namespace appserver
