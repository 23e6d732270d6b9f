// Small known database for the server tests: the schema plus a handful of states,
// municipalities, suppliers and supplier-per-municipality rows.
#pragma once

#include "host/packet/DataPacket.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>

namespace servertest {

// Municipalities: 1058SP0001 São Paulo, 1058SP0002 Campinas, 1058RJ0001 Rio de Janeiro,
// 1058RJ0002 Niterói, 0055SP0001 (same codes, another country).
// Suppliers: "1" (J), "2" (F, no trade name), "3" (O), "10" (J).
// FORNCMPEXTRA: 1058SP0001/1, 1058SP0001/2, 1058RJ0001/1. The change journal is emptied.
void createFixture(const QString &url, bool createFile);

// Every FORNCMPEXTRA row as "CDPAIS+SGESTADO+CDMUNICIPIO/CDFORNECED", sorted.
QStringList fornCmpExtraRows(const QString &url);

// The first value of one query's first row as a number; -1 when the query fails.
long long countRows(const QString &url, const QString &sql);

// Runs one statement on the database (test set-up).
void execSql(const QString &url, const QString &sql);

// Rows of a packet as "v1|v2|..." for the given fields (NULL as "<null>").
QStringList packetRows(const std::string &xml, const QStringList &fields);

// A delta of the supplier list: rows of (RowState, CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED).
struct DeltaRow
{
    int rowState;
    QString pais, estado, municipio, fornecedor;
};
std::string supplierListDelta(const std::vector<DeltaRow> &rows);

nlohmann::json request(const std::string &method, nlohmann::json params, nlohmann::json id = 1);

} // namespace servertest
