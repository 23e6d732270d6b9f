/*
 * Lets a statement filter by a key list while its text stays the same for a given engine and slot.
 * The caller embeds subquery(), runs load() inside the transaction and bind() before executing.
 * For each engine one of those two does the work and the other does nothing, so callers can make
 * both calls without branching.
 */
#include "server/module/KeySetSql.h"

#include "server/db/DbSession.h"

#include <nlohmann/json.hpp>

namespace appserver {

KeySetSql::KeySetSql(DatabaseEngine engine, int slot) : engine_(engine), slot_(slot) {}

QString KeySetSql::placeholder() const
{
    return QStringLiteral(":L_CHAVES%1").arg(slot_);
}

QString KeySetSql::subquery() const
{
    switch (engine_) {
    case DatabaseEngine::SQLite:
        return QStringLiteral("(SELECT value FROM json_each(%1))").arg(placeholder());
    case DatabaseEngine::PostgreSQL:
        // Keys hold no commas (the parser refuses them), so splitting on commas is exact.
        return QStringLiteral("(SELECT unnest(string_to_array(CAST(%1 AS TEXT), ',')))").arg(placeholder());
    case DatabaseEngine::Firebird:
        // LISTA keeps the slots apart, so two lists can share the table within one statement.
        return QStringLiteral("(SELECT K.CHAVE FROM %1 K WHERE K.LISTA = %2)")
            .arg(QLatin1String(kFirebirdKeyTable))
            .arg(slot_);
    }
    return {};
}

void KeySetSql::load(DbSession &session, const QStringList &keys) const
{
    if (engine_ != DatabaseEngine::Firebird)
        return;
    QSqlQuery &insert = session.query(QStringLiteral("INSERT INTO %1 (LISTA, CHAVE) VALUES (%2, :CHAVE)")
                                          .arg(QLatin1String(kFirebirdKeyTable))
                                          .arg(slot_));
    // Rows are only added here; keys loaded earlier for this slot are not cleared first.
    for (const QString &key : keys) {
        insert.bindValue(QStringLiteral(":CHAVE"), key);
        DbSession::exec(insert, "load keys");
    }
}

void KeySetSql::bind(QSqlQuery &query, const QStringList &keys) const
{
    switch (engine_) {
    case DatabaseEngine::SQLite: {
        nlohmann::json array = nlohmann::json::array();
        for (const QString &key : keys)
            array.push_back(key.toStdString());
        query.bindValue(placeholder(), QString::fromStdString(array.dump()));
        break;
    }
    case DatabaseEngine::PostgreSQL:
        // Keys 10 and 20 become 10,20. An empty list gives an empty or null text, and either one
        // unnests to no rows.
        query.bindValue(placeholder(), keys.join(QLatin1Char(',')));
        break;
    case DatabaseEngine::Firebird:
        break;
    }
}

} // namespace appserver
