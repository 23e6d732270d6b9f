// The supplier lists of the journal's rows (LOTEFORNCMPEXTRAMUN.DSFORNECEDORES), written and read
// the same way by the server and by the schema upgrade: the SQL that builds a list from grouped
// rows, the SQL that expands a batch's rows into pairs, and the list of given codes as a value.
#pragma once

#include "host/db/DatabaseUrl.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// Aggregate expression building the list of the group's suppliers from `supplier` (an expression
// of the grouped rows). On SQLite our aggregate journal_list sorts them (registered on every
// connection, host/db/SqliteFunctions). PostgreSQL's array_agg and Firebird's LIST keep the order
// they read the rows in: where journalListNeedsOrderedRows, give them rows from a derived table
// ordered by the key (an ORDER BY inside array_agg sorts each group again: 0.4x the bare DELETE
// more on the exclusion). Neither engine promises that order, so no reader relies on it.
QString journalListAggregate(DatabaseEngine engine, const QString &supplier);
bool journalListNeedsOrderedRows(DatabaseEngine engine);

// SQLite's list: the codes (UTF-8) sorted by their bytes, as the BINARY collation orders them,
// as a JSON array of strings.
std::string journalJsonList(std::vector<std::string> codes);

// "FROM" body expanding journal rows into pairs: the rows as J (J.NRLOTE, J.CDPAIS, J.SGESTADO,
// J.CDMUNICIPIO, J.IDOPERACAO), each supplier of their list as journalListSupplier().
QString journalPairsFrom(DatabaseEngine engine);
QString journalListSupplier(DatabaseEngine engine);
// Whether `supplier` (an expression) is in the list of row J.
QString journalListContains(DatabaseEngine engine, const QString &supplier);

// The list of these codes as the value to bind to DSFORNECEDORES (as text; on PostgreSQL cast
// it with journalListParameter). codes: sorted, as the aggregate writes them.
QString journalListText(DatabaseEngine engine, const QStringList &codes);
// The placeholder `name` as a DSFORNECEDORES value.
QString journalListParameter(DatabaseEngine engine, const QString &name);
