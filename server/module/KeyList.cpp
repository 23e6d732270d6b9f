/*
 * Turns the client's quoted key lists and "T" flags into a Selection, leaving the list grammar to
 * the host parser and rewording its errors as an RpcError.
 */
#include "server/module/KeyList.h"

#include "host/keys/KeyList.h"
#include "server/rpc/RpcError.h"

namespace appserver {

namespace {

[[noreturn]] void refuse(const char *what, qsizetype position, const char *detail)
{
    // The parser's position counts from 0 and the detail from 1, so position 4 reads as "character
    // 5".
    throw RpcError(kInvalidParams,
                   std::string("Lista de ") + what
                       + " inválida: informe as chaves entre apóstrofos, separadas por vírgulas ('chave1','chave2').",
                   std::string(detail) + " at character " + std::to_string(position + 1));
}

} // namespace

QStringList parseKeyList(const QString &text, int maxKeyLength, const char *what)
{
    try {
        return ParseKeyList(text, KeyListReading{maxKeyLength, false});
    } catch (const EKeyListError &e) {
        refuse(what, e.position(), e.what());
    }
}

Selection parseSelectionValue(const QString &value, int maxKeyLength, const char *what)
{
    // Only the bare letter selects everything; 'T' inside apostrophes goes to the parser as an
    // ordinary key.
    if (value == QLatin1String("T"))
        return {true, {}};
    return {false, parseKeyList(value, maxKeyLength, what)};
}

Selection parseSelectionPair(const QString &keyList, const QString &allFlag, int maxKeyLength,
                             const char *what)
{
    if (allFlag == QLatin1String("T"))
        return {true, {}};
    // Checked before the list is read, so a flag such as "F" fails instead of falling back to the
    // keys.
    if (!allFlag.isEmpty())
        throw RpcError(kInvalidParams,
                       std::string("Indicador de todos os ") + what + " inválido: use \"T\" ou vazio.",
                       "all-flag must be \"T\" or empty");
    return {false, parseKeyList(keyList, maxKeyLength, what)};
}

} // namespace appserver
