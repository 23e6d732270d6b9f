/*
 * Dispatches remote calls by name to handler methods and answers the read queries on which
 * suppliers belong to which municipalities. call() finds the name in a table filled by the
 * constructor, turns the parameters into a fixed number of text arguments and invokes the handler
 * through a member pointer. The read handlers here share one path: build a ResultPacket, fill it
 * from one SELECT inside session.read() on the calling thread's session, then write packet and row
 * count to stats and return null. Arguments that cannot match a row leave the packet empty and the
 * database untouched.
 */
#include "server/module/FornCmpExtraModule.h"

#include "server/db/DbSession.h"
#include "server/db/SqlFailure.h"
#include "server/module/KeyList.h"
#include "server/module/KeySetSql.h"
#include "server/module/ResultPacket.h"
#include "server/module/TextArgs.h"
#include "server/rpc/RpcError.h"

namespace appserver {

using nlohmann::json;

FornCmpExtraModule::FornCmpExtraModule(std::function<DbSession &()> currentSession, qint64 maxPacketBytes)
    : currentSession_(std::move(currentSession)), maxPacketBytes_(maxPacketBytes)
{
    // The number beside each handler is the argument count that call() asks textArguments() for.
    // Handlers index args without checking its size, so the number must cover the highest index
    // used: getVdFornCmpExtra reads args[3] and is therefore listed with 4.
    methods_ = {
        {"GetFornCmpExtra", {&FornCmpExtraModule::getFornCmpExtra, 3}},
        {"GetVd_FornCmpExtra", {&FornCmpExtraModule::getVdFornCmpExtra, 4}},
        {"SetData", {&FornCmpExtraModule::setData, 1}},
        {"Automatica", {&FornCmpExtraModule::automatica, 3}},
        {"GetInscrOrigem", {&FornCmpExtraModule::getInscrOrigem, 2}},
        {"GetMunicipio", {&FornCmpExtraModule::getMunicipio, 1}},
        {"SetExpFornCmpExt", {&FornCmpExtraModule::setExpFornCmpExt, 5}},
        {"GetLotes", {&FornCmpExtraModule::getLotes, 7}},
        {"GetParesLote", {&FornCmpExtraModule::getParesLote, 3}},
        {"DesfazerLote", {&FornCmpExtraModule::desfazerLote, 1}},
        {"PreviaAutomatica", {&FornCmpExtraModule::previaAutomatica, 4}},
        {"PreviaExpFornCmpExt", {&FornCmpExtraModule::previaExpFornCmpExt, 6}},
    };
}

const std::string &FornCmpExtraModule::serverName() const
{
    // The caller gets a reference, so the string must outlive the call; the constant itself is a
    // plain character pointer.
    static const std::string name = kFornCmpExtraServerName;
    return name;
}

json FornCmpExtraModule::call(const std::string &method, const json &params, CallStats &stats,
                              const CallContext &caller)
{
    const auto it = methods_.find(method);
    if (it == methods_.end())
        throw RpcError(kMethodNotFound, defaultRpcMessage(kMethodNotFound), "unknown method");
    // Arguments are converted before the handler runs, so a handler starts with plain text in the
    // order the client sent it.
    const QStringList args = textArguments(params, it->second.argumentCount, method);
    return (this->*(it->second.method))(args, stats, caller);
}

// Lists the suppliers of one municipality, given as country, state and municipality code. The
// packet's columns stand in the same order as the SELECT list, because rows are appended by
// position; change both together.
json FornCmpExtraModule::getFornCmpExtra(const QStringList &args, CallStats &stats, const CallContext &)
{
    ResultPacket packet({{"CDPAIS", 4}, {"SGESTADO", 2}, {"CDMUNICIPIO", 4}, {"CDFORNECED", 21},
                         {"IDTPIJURFORN", 1}, {"NRINSJURFORN", 20}, {"NMRAZSOCFORN", 40}, {"NMFANTFORN", 40}},
                        maxPacketBytes_);
    // A key longer than its column names no municipality (and Firebird would refuse to bind it).
    if (fitsWidth(args[0], kCdPaisWidth) && fitsWidth(args[1], kSgEstadoWidth)
        && fitsWidth(args[2], kCdMunicipioWidth)) {
        DbSession &session = currentSession_();
        session.read([&] {
            // The CASE sorts suppliers without a registration number first on every engine; left
            // to themselves, PostgreSQL puts nulls last in ascending order and SQLite puts them
            // first. CDFORNECED breaks ties, so the order is repeatable.
            session.selectText(
                QStringLiteral(
                    "SELECT X.CDPAIS, X.SGESTADO, X.CDMUNICIPIO, X.CDFORNECED, F.IDTPIJURFORN, F.NRINSJURFORN, "
                    "F.NMRAZSOCFORN, F.NMFANTFORN "
                    "FROM FORNCMPEXTRA X JOIN FORNECEDOR F ON F.CDFORNECED = X.CDFORNECED "
                    "WHERE X.CDPAIS = :CDPAIS AND X.SGESTADO = :SGESTADO AND X.CDMUNICIPIO = :CDMUNICIPIO "
                    "ORDER BY CASE WHEN F.NRINSJURFORN IS NULL THEN 0 ELSE 1 END, F.NRINSJURFORN, X.CDFORNECED"),
                {{":CDPAIS", args[0]}, {":SGESTADO", args[1]}, {":CDMUNICIPIO", args[2]}},
                [&](const std::string_view *row) { packet.appendRow(row); }, "GetFornCmpExtra");
        });
    }
    stats.rows = packet.rowCount();
    packet.writeJsonResult(stats);
    return nullptr;
}

// Tells whether one supplier is already attached to one municipality: the condition covers the
// four key columns, so the pair comes back as a row if it exists and an empty packet means it does
// not.
json FornCmpExtraModule::getVdFornCmpExtra(const QStringList &args, CallStats &stats, const CallContext &)
{
    ResultPacket packet({{"CDFORNECED", 21}}, maxPacketBytes_);
    if (fitsWidth(args[0], kCdPaisWidth) && fitsWidth(args[1], kSgEstadoWidth)
        && fitsWidth(args[2], kCdMunicipioWidth) && fitsWidth(args[3], kCdFornecedWidth)) {
        DbSession &session = currentSession_();
        session.read([&] {
            session.selectText(
                QStringLiteral("SELECT CDFORNECED FROM FORNCMPEXTRA WHERE CDPAIS = :CDPAIS AND SGESTADO = :SGESTADO "
                               "AND CDMUNICIPIO = :CDMUNICIPIO AND CDFORNECED = :CDFORNECED"),
                {{":CDPAIS", args[0]}, {":SGESTADO", args[1]}, {":CDMUNICIPIO", args[2]}, {":CDFORNECED", args[3]}},
                [&](const std::string_view *row) { packet.appendRow(row); }, "GetVd_FornCmpExtra");
        });
    }
    stats.rows = packet.rowCount();
    packet.writeJsonResult(stats);
    return nullptr;
}

// Lists the selected suppliers that have at least one row in FORNCMPEXTRA. The selection is either
// all suppliers, which needs no key set, or a list of keys that is loaded first and then joined
// into the query as a subquery.
json FornCmpExtraModule::getInscrOrigem(const QStringList &args, CallStats &stats, const CallContext &)
{
    const Selection suppliers = parseSelectionPair(args[0], args[1], kCdFornecedWidth, "fornecedores");
    ResultPacket packet({{"CDFORNECED", 21}, {"IDTPIJURFORN", 1}, {"NRINSJURFORN", 20}, {"NMRAZSOCFORN", 40}},
                        maxPacketBytes_);
    // An empty selection skips the database and yields an empty packet, which differs from
    // selecting all.
    if (!suppliers.none()) {
        DbSession &session = currentSession_();
        const KeySetSql keys(session.engine(), 1);
        // EXISTS rather than a join keeps a supplier attached to three municipalities from
        // appearing three times.
        QString sql = QStringLiteral(
            "SELECT F.CDFORNECED, F.IDTPIJURFORN, F.NRINSJURFORN, F.NMRAZSOCFORN FROM FORNECEDOR F "
            "WHERE EXISTS (SELECT 1 FROM FORNCMPEXTRA X WHERE X.CDFORNECED = F.CDFORNECED)");
        if (!suppliers.all)
            sql += QStringLiteral(" AND F.CDFORNECED IN ") + keys.subquery();
        sql += QStringLiteral(" ORDER BY F.IDTPIJURFORN, F.NRINSJURFORN, F.CDFORNECED");
        session.read(
            [&] {
                // The keys are loaded inside the same read as the query that refers to them, and
                // before that query is requested, bound and run.
                if (!suppliers.all)
                    keys.load(session, suppliers.keys);
                QSqlQuery &q = session.query(sql);
                if (!suppliers.all)
                    keys.bind(q, suppliers.keys);
                DbSession::exec(q, "GetInscrOrigem");
                packet.appendRows(q);
            },
            !suppliers.all);
    }
    stats.rows = packet.rowCount();
    packet.writeJsonResult(stats);
    return nullptr;
}

// Lists the municipalities of one supplier, adding two columns that are not in the table: a mark
// that starts as "N" and a joined key.
json FornCmpExtraModule::getMunicipio(const QStringList &args, CallStats &stats, const CallContext &)
{
    ResultPacket packet({{"IDMARCADO", 1, true}, {"CDPAIS", 4}, {"SGESTADO", 2}, {"CDMUNICIPIO", 4},
                         {"NMMUNICIPIO", 60}, {"CHAVE", 10}},
                        maxPacketBytes_);
    if (fitsWidth(args[0], kCdFornecedWidth)) {
        DbSession &session = currentSession_();
        // Kept outside the row callback so that its buffer is reused from row to row.
        std::string key;
        session.read([&] {
            session.selectText(
                QStringLiteral("SELECT M.CDPAIS, M.SGESTADO, M.CDMUNICIPIO, M.NMMUNICIPIO "
                               "FROM FORNCMPEXTRA X JOIN MUNICIPIO M ON M.CDPAIS = X.CDPAIS AND M.SGESTADO = X.SGESTADO "
                               "AND M.CDMUNICIPIO = X.CDMUNICIPIO WHERE X.CDFORNECED = :CDFORNECED "
                               "ORDER BY M.CDPAIS, M.SGESTADO, M.NMMUNICIPIO, M.CDMUNICIPIO"),
                {{":CDFORNECED", args[0]}},
                [&](const std::string_view *row) {
                    // The key columns are NOT NULL.
                    key.assign(row[0]).append(row[1]).append(row[2]);
                    // The last entry is a view into key, so key must be complete before this array
                    // is built; appending afterwards could move its buffer. For "0055", "SP" and
                    // "0123" it holds "0055SP0123", which fills the 10 characters of CHAVE.
                    const std::string_view values[] = {"N", row[0], row[1], row[2], row[3], key};
                    packet.appendRow(values);
                },
                "GetMunicipio");
        });
    }
    stats.rows = packet.rowCount();
    packet.writeJsonResult(stats);
    return nullptr;
}

} // namespace appserver
