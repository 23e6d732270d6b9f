/*
 * Builds the SQL fragments and the bound text through which one journal row holds a whole list of
 * supplier codes: a JSON array on SQLite, a native array on PostgreSQL, length-prefixed text on
 * Firebird. The aggregate and journalListText write that form, while journalPairsFrom and
 * journalListContains read it back, so a change of format has to reach all of them. The fragments
 * share the aliases J (journal row) and U (expanded list entry). The supplier argument is pasted
 * in as SQL text, so it must be an expression, not a bare code.
 */
#include "host/db/JournalLists.h"

#include <algorithm>

QString journalListAggregate(DatabaseEngine engine, const QString &supplier)
{
    switch (engine) {
    case DatabaseEngine::SQLite:
        return QStringLiteral("journal_list(%1)").arg(supplier);
    case DatabaseEngine::PostgreSQL:
        return QStringLiteral("array_agg(%1)").arg(supplier);
    // Codes 123 and AB give 0312302AB; the reader takes two digits, then that many characters, so
    // no separator is needed.
    case DatabaseEngine::Firebird:
        // Each code after its length in characters (two digits; CDFORNECED has at most 21).
        return QStringLiteral("LIST(LPAD(CAST(CHAR_LENGTH(%1) AS VARCHAR(2)), 2, '0') || %1, '')").arg(supplier);
    }
    return {};
}

bool journalListNeedsOrderedRows(DatabaseEngine engine)
{
    return engine != DatabaseEngine::SQLite;
}

std::string journalJsonList(std::vector<std::string> codes)
{
    std::sort(codes.begin(), codes.end());  // char_traits<char> compares as unsigned bytes
    std::string json = "[";
    for (const std::string &code : codes) {
        // A size of 1 is just the opening bracket, so the first code gets no comma; an empty list
        // gives [].
        if (json.size() > 1)
            json += ',';
        json += '"';
        for (const char c : code) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                json += '\\';
                json += c;
            } else if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                json += "\\u00";
                json += hex[u >> 4];
                json += hex[u & 15];
            } else {
                json += c;
            }
        }
        json += '"';
    }
    return json + ']';
}

QString journalPairsFrom(DatabaseEngine engine)
{
    switch (engine) {
    case DatabaseEngine::SQLite:
        return QStringLiteral("LOTEFORNCMPEXTRAMUN J, json_each(J.DSFORNECEDORES) U");
    case DatabaseEngine::PostgreSQL:
        return QStringLiteral("LOTEFORNCMPEXTRAMUN J CROSS JOIN LATERAL unnest(J.DSFORNECEDORES) AS U(CDFORNECED)");
    case DatabaseEngine::Firebird:
        return QStringLiteral("LOTEFORNCMPEXTRAMUN J CROSS JOIN P_FORNECEDORESLOTE(J.DSFORNECEDORES) U");
    }
    return {};
}

QString journalListSupplier(DatabaseEngine engine)
{
    return engine == DatabaseEngine::SQLite ? QStringLiteral("U.value") : QStringLiteral("U.CDFORNECED");
}

QString journalListContains(DatabaseEngine engine, const QString &supplier)
{
    // On SQLite and Firebird the expression lands inside a subquery with its own U, so it must not
    // refer to an outer U.
    switch (engine) {
    case DatabaseEngine::SQLite:
        return QStringLiteral("EXISTS (SELECT 1 FROM json_each(J.DSFORNECEDORES) U WHERE U.value = %1)").arg(supplier);
    case DatabaseEngine::PostgreSQL:
        return QStringLiteral("CAST(%1 AS VARCHAR(21)) = ANY (J.DSFORNECEDORES)").arg(supplier);
    case DatabaseEngine::Firebird:
        return QStringLiteral("EXISTS (SELECT 1 FROM P_FORNECEDORESLOTE(J.DSFORNECEDORES) U WHERE U.CDFORNECED = %1)")
            .arg(supplier);
    }
    return {};
}

QString journalListText(DatabaseEngine engine, const QStringList &codes)
{
    QString text;
    switch (engine) {
    case DatabaseEngine::SQLite: {
        std::vector<std::string> utf8;
        utf8.reserve(codes.size());
        for (const QString &c : codes)
            utf8.push_back(c.toStdString());
        // Sorted here whatever the order of codes; the other two engines keep the caller's order.
        return QString::fromStdString(journalJsonList(std::move(utf8)));
    }
    case DatabaseEngine::PostgreSQL:
        // An array literal: each element quoted, with '"' and '\' escaped.
        text = QStringLiteral("{");
        for (qsizetype i = 0; i < codes.size(); ++i) {
            QString c = codes[i];
            // Backslashes go first, or those added before quotes would be doubled too.
            c.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
            text += (i ? QStringLiteral(",\"") : QStringLiteral("\"")) + c + QLatin1Char('"');
        }
        return text + QLatin1Char('}');
    case DatabaseEngine::Firebird:
        for (const QString &c : codes)  // the length in characters, as CHAR_LENGTH counts them
            text += QStringLiteral("%1").arg(c.toUcs4().size(), 2, 10, QLatin1Char('0')) + c;
        return text;
    }
    return text;
}

QString journalListParameter(DatabaseEngine engine, const QString &name)
{
    // The literal from journalListText is bound as text, and the cast turns it into an array.
    return engine == DatabaseEngine::PostgreSQL ? QStringLiteral("CAST(%1 AS VARCHAR(21)[])").arg(name) : name;
}
