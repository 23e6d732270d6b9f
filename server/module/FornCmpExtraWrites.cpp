// Set-based writes of Cmp08100.rdmFornCmpExtra: one INSERT...SELECT or DELETE per call.
#include "server/module/FornCmpExtraModule.h"

#include "server/db/DbSession.h"
#include "server/module/DeltaApplier.h"
#include "server/module/KeyList.h"
#include "server/module/KeySetSql.h"
#include "server/module/TextArgs.h"
#include "server/rpc/RpcError.h"

namespace appserver {

using nlohmann::json;

namespace {

const QString kMunicipioKeyOf = QStringLiteral("%1.CDPAIS || %1.SGESTADO || %1.CDMUNICIPIO");

// Inserting only missing pairs: an upsert clause where the engine has one, else NOT EXISTS.
QString insertMissingTail(DatabaseEngine engine, const QString &pais, const QString &estado,
                          const QString &municipio, const QString &fornecedor)
{
    if (engine == DatabaseEngine::Firebird)
        return QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM FORNCMPEXTRA E WHERE E.CDPAIS = %1 AND "
                              "E.SGESTADO = %2 AND E.CDMUNICIPIO = %3 AND E.CDFORNECED = %4)")
            .arg(pais, estado, municipio, fornecedor);
    return QStringLiteral(" ON CONFLICT DO NOTHING");
}

long long affectedRows(QSqlQuery &q)
{
    const int n = q.numRowsAffected();
    return n < 0 ? 0 : n;
}

} // namespace

json FornCmpExtraModule::automatica(const QStringList &args, CallStats &stats)
{
    const QString &mode = args[2];
    if (mode != QLatin1String("I") && mode != QLatin1String("E"))
        throw RpcError(kInvalidParams, "Modo inválido: use \"I\" para inclusão ou \"E\" para exclusão.",
                       "mode must be I or E");
    const Selection municipios = parseSelectionValue(args[0], kMunicipioKeyWidth, "municípios");
    const Selection fornecedores = parseSelectionValue(args[1], kCdFornecedWidth, "fornecedores");
    long long changed = 0;
    if (!municipios.none() && !fornecedores.none()) {
        DbSession &session = currentSession_();
        const KeySetSql municipioKeys(session.engine(), 1);
        const KeySetSql fornecedorKeys(session.engine(), 2);
        QString sql;
        if (mode == QLatin1String("I")) {
            sql = QStringLiteral("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                                 "SELECT M.CDPAIS, M.SGESTADO, M.CDMUNICIPIO, F.CDFORNECED "
                                 "FROM MUNICIPIO M CROSS JOIN FORNECEDOR F WHERE 1 = 1");
            if (!municipios.all)
                sql += QStringLiteral(" AND ") + kMunicipioKeyOf.arg(QLatin1String("M")) + QStringLiteral(" IN ")
                       + municipioKeys.subquery();
            if (!fornecedores.all)
                sql += QStringLiteral(" AND F.CDFORNECED IN ") + fornecedorKeys.subquery();
            sql += insertMissingTail(session.engine(), QStringLiteral("M.CDPAIS"), QStringLiteral("M.SGESTADO"),
                                     QStringLiteral("M.CDMUNICIPIO"), QStringLiteral("F.CDFORNECED"));
        } else {
            sql = QStringLiteral("DELETE FROM FORNCMPEXTRA WHERE 1 = 1");
            if (!municipios.all)
                sql += QStringLiteral(" AND CDPAIS || SGESTADO || CDMUNICIPIO IN ") + municipioKeys.subquery();
            if (!fornecedores.all)
                sql += QStringLiteral(" AND CDFORNECED IN ") + fornecedorKeys.subquery();
        }
        session.write([&] {
            if (!municipios.all)
                municipioKeys.load(session, municipios.keys);
            if (!fornecedores.all)
                fornecedorKeys.load(session, fornecedores.keys);
            QSqlQuery &q = session.query(sql);
            if (!municipios.all)
                municipioKeys.bind(q, municipios.keys);
            if (!fornecedores.all)
                fornecedorKeys.bind(q, fornecedores.keys);
            DbSession::exec(q, "Automatica");
            changed = affectedRows(q);
        }, mode == QLatin1String("I"), true);
    }
    stats.rows = changed;
    return changed;
}

json FornCmpExtraModule::setExpFornCmpExt(const QStringList &args, CallStats &stats)
{
    const Selection destinos = parseSelectionPair(args[0], args[1], kCdFornecedWidth, "fornecedores de destino");
    const Selection municipios = parseSelectionPair(args[2], args[3], kMunicipioKeyWidth, "municípios");
    const QString &origem = args[4];
    long long changed = 0;
    if (!destinos.none() && !municipios.none() && !origem.isEmpty() && fitsWidth(origem, kCdFornecedWidth)) {
        DbSession &session = currentSession_();
        const KeySetSql municipioKeys(session.engine(), 1);
        const KeySetSql destinoKeys(session.engine(), 2);
        // Every destination gets each municipality the origin serves (the listed ones only).
        QString sql = QStringLiteral("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED) "
                                     "SELECT O.CDPAIS, O.SGESTADO, O.CDMUNICIPIO, D.CDFORNECED "
                                     "FROM FORNCMPEXTRA O CROSS JOIN FORNECEDOR D "
                                     "WHERE O.CDFORNECED = :ORIGEM AND D.CDFORNECED <> :ORIGEM2");
        if (!municipios.all)
            sql += QStringLiteral(" AND ") + kMunicipioKeyOf.arg(QLatin1String("O")) + QStringLiteral(" IN ")
                   + municipioKeys.subquery();
        if (!destinos.all)
            sql += QStringLiteral(" AND D.CDFORNECED IN ") + destinoKeys.subquery();
        sql += insertMissingTail(session.engine(), QStringLiteral("O.CDPAIS"), QStringLiteral("O.SGESTADO"),
                                 QStringLiteral("O.CDMUNICIPIO"), QStringLiteral("D.CDFORNECED"));
        session.write([&] {
            if (!municipios.all)
                municipioKeys.load(session, municipios.keys);
            if (!destinos.all)
                destinoKeys.load(session, destinos.keys);
            // The user chose the suppliers from the table moments ago: one removed meanwhile fails
            // the export rather than leave it silently short.
            QSqlQuery &origin = session.query(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE CDFORNECED = :ORIGEM"));
            origin.bindValue(QStringLiteral(":ORIGEM"), origem);
            DbSession::exec(origin, "SetExpFornCmpExt");
            if (!origin.next() || origin.value(0).toLongLong() == 0)
                throw RpcError(kRowChanged, "O fornecedor de origem não está mais cadastrado.",
                               "origin supplier not in FORNECEDOR");
            if (!destinos.all) {
                QSqlQuery &listed = session.query(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE CDFORNECED IN ")
                                                  + destinoKeys.subquery());
                destinoKeys.bind(listed, destinos.keys);
                DbSession::exec(listed, "SetExpFornCmpExt");
                if (!listed.next() || listed.value(0).toLongLong() < destinos.keys.size())
                    throw RpcError(kRowChanged, "Um fornecedor de destino escolhido não está mais cadastrado.",
                                   "destination supplier not in FORNECEDOR");
            }
            QSqlQuery &q = session.query(sql);
            q.bindValue(QStringLiteral(":ORIGEM"), origem);
            q.bindValue(QStringLiteral(":ORIGEM2"), origem);
            if (!municipios.all)
                municipioKeys.bind(q, municipios.keys);
            if (!destinos.all)
                destinoKeys.bind(q, destinos.keys);
            DbSession::exec(q, "SetExpFornCmpExt");
            changed = affectedRows(q);
        }, true, true);
    }
    stats.rows = changed;
    return changed;
}

json FornCmpExtraModule::setData(const QStringList &args, CallStats &stats)
{
    const long long changed = applyFornCmpExtraDelta(currentSession_(), args[0], maxPacketBytes_);
    stats.rows = changed;
    return changed;
}

} // namespace appserver
