/*
 * Turns the text arguments of the two bulk operations into a BulkPlan: SQL fragments that describe
 * the pairs, and closures that load and bind the key lists those fragments use. A fragment
 * mentions a key list only when its selection is not "all", and attachKeys repeats the same tests,
 * so the SQL text and the bindings must be changed together. While a plan is built the session is
 * asked only for its engine; statements run later, when the plan's user calls load, then check if
 * there is one, and bind on each statement.
 */
#include "server/module/BulkPlan.h"

#include "server/db/DbSession.h"
#include "server/module/FornCmpExtraModule.h"
#include "server/module/KeyList.h"
#include "server/module/KeySetSql.h"
#include "server/module/TextArgs.h"
#include "server/rpc/RpcError.h"

namespace appserver {

namespace {

// Every %1 takes the same table alias: "O" gives O.CDPAIS || O.SGESTADO || O.CDMUNICIPIO, the
// joined form in which municipality keys are listed.
const QString kMunicipioKeyOf = QStringLiteral("%1.CDPAIS || %1.SGESTADO || %1.CDMUNICIPIO");

// Key lists of one statement: slot 1 and slot 2, each used only when its selection is a list.
void attachKeys(BulkPlan &plan, DatabaseEngine engine, const Selection &first, const Selection &second)
{
    // The closures capture by value, selections included, so the plan stays usable after the
    // builder's local variables are gone.
    const KeySetSql keys1(engine, 1);
    const KeySetSql keys2(engine, 2);
    plan.load = [=](DbSession &session) {
        if (!first.all)
            keys1.load(session, first.keys);
        if (!second.all)
            keys2.load(session, second.keys);
    };
    plan.bind = [=](QSqlQuery &q) {
        if (!first.all)
            keys1.bind(q, first.keys);
        if (!second.all)
            keys2.bind(q, second.keys);
    };
}

} // namespace

void checkAutomaticaArguments(const QStringList &args)
{
    // Needs at least three arguments. The match is exact, so a lower-case "i" is refused.
    const QString &mode = args[2];
    if (mode != QLatin1String("I") && mode != QLatin1String("E"))
        throw RpcError(kInvalidParams, "Modo inválido: use \"I\" para inclusão ou \"E\" para exclusão.",
                       "mode must be I or E");
}

BulkPlan automaticaPlan(DbSession &session, const QStringList &args)
{
    // Once this has passed, a mode other than "I" can only be "E", which the else branch below
    // relies on.
    checkAutomaticaArguments(args);
    const Selection municipios = parseSelectionValue(args[0], kMunicipioKeyWidth, "municípios");
    const Selection fornecedores = parseSelectionValue(args[1], kCdFornecedWidth, "fornecedores");
    BulkPlan plan;
    plan.insert = args[2] == QLatin1String("I");
    // The pairs are a product of both sides, so one empty side leaves none.
    plan.nothing = municipios.none() || fornecedores.none();
    const KeySetSql municipioKeys(session.engine(), 1);
    const KeySetSql fornecedorKeys(session.engine(), 2);
    if (plan.insert) {
        plan.columns = {QStringLiteral("M.CDPAIS"), QStringLiteral("M.SGESTADO"), QStringLiteral("M.CDMUNICIPIO"),
                        QStringLiteral("F.CDFORNECED")};
        // The constant condition lets each filter, and later the preview's NOT EXISTS, be appended
        // with AND. Three listed municipalities and two listed suppliers give at most 3 x 2 = 6
        // candidate pairs.
        plan.fromWhere = QStringLiteral("FROM MUNICIPIO M CROSS JOIN FORNECEDOR F WHERE 1 = 1");
        if (!municipios.all)
            plan.fromWhere += QStringLiteral(" AND ") + kMunicipioKeyOf.arg(QLatin1String("M")) + QStringLiteral(" IN ")
                              + municipioKeys.subquery();
        if (!fornecedores.all)
            plan.fromWhere += QStringLiteral(" AND F.CDFORNECED IN ") + fornecedorKeys.subquery();
    } else {
        // With both selections "all" no filter follows, and the plan covers every row of
        // FORNCMPEXTRA.
        plan.where = QStringLiteral("WHERE 1 = 1");
        if (!municipios.all)
            plan.where += QStringLiteral(" AND CDPAIS || SGESTADO || CDMUNICIPIO IN ") + municipioKeys.subquery();
        if (!fornecedores.all)
            plan.where += QStringLiteral(" AND CDFORNECED IN ") + fornecedorKeys.subquery();
    }
    // The order fixes the slots: municipalities are slot 1 and suppliers slot 2, as in the
    // subqueries above.
    attachKeys(plan, session.engine(), municipios, fornecedores);
    return plan;
}

BulkPlan exportPlan(DbSession &session, const QStringList &args)
{
    const Selection destinos = parseSelectionPair(args[0], args[1], kCdFornecedWidth, "fornecedores de destino");
    const Selection municipios = parseSelectionPair(args[2], args[3], kMunicipioKeyWidth, "municípios");
    const QString origem = args[4];
    BulkPlan plan;
    // An origin wider than its column cannot match a supplier, so it gives an empty plan instead
    // of an error.
    plan.nothing = destinos.none() || municipios.none() || origem.isEmpty() || !fitsWidth(origem, kCdFornecedWidth);
    const KeySetSql municipioKeys(session.engine(), 1);
    const KeySetSql destinoKeys(session.engine(), 2);
    // Every destination gets each municipality the origin serves (the listed ones only).
    plan.columns = {QStringLiteral("O.CDPAIS"), QStringLiteral("O.SGESTADO"), QStringLiteral("O.CDMUNICIPIO"),
                    QStringLiteral("D.CDFORNECED")};
    // The second condition keeps the origin out of its own destinations, even when all suppliers
    // are selected. An origin serving A and B, exported to X and to itself, gives only (A, X) and
    // (B, X).
    plan.fromWhere = QStringLiteral("FROM FORNCMPEXTRA O CROSS JOIN FORNECEDOR D "
                                    "WHERE O.CDFORNECED = :ORIGEM AND D.CDFORNECED <> :ORIGEM2");
    if (!municipios.all)
        plan.fromWhere += QStringLiteral(" AND ") + kMunicipioKeyOf.arg(QLatin1String("O")) + QStringLiteral(" IN ")
                          + municipioKeys.subquery();
    if (!destinos.all)
        plan.fromWhere += QStringLiteral(" AND D.CDFORNECED IN ") + destinoKeys.subquery();
    attachKeys(plan, session.engine(), municipios, destinos);
    // Copied before plan.bind is replaced, so that the new closure can still bind the key lists.
    const BindKeys bindLists = plan.bind;
    plan.bind = [bindLists, origem](QSqlQuery &q) {
        q.bindValue(QStringLiteral(":ORIGEM"), origem);
        q.bindValue(QStringLiteral(":ORIGEM2"), origem);
        bindLists(q);
    };
    // The user chose the suppliers from the table moments ago: one removed meanwhile fails the
    // export rather than leave it silently short.
    plan.check = [origem, destinos, destinoKeys](DbSession &s) {
        QSqlQuery &origin = s.query(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE CDFORNECED = :ORIGEM"));
        origin.bindValue(QStringLiteral(":ORIGEM"), origem);
        DbSession::exec(origin, "SetExpFornCmpExt");
        if (!origin.next() || origin.value(0).toLongLong() == 0)
            throw RpcError(kRowChanged, "O fornecedor de origem não está mais cadastrado.",
                           "origin supplier not in FORNECEDOR");
        if (destinos.all)
            return;
        // The subquery reads slot 2, so load must have run first where the engine needs it. Three
        // listed keys of which two still exist count 2 < 3 and throw; this relies on the list
        // holding no key twice, as IN counts a supplier once.
        QSqlQuery &listed =
            s.query(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE CDFORNECED IN ") + destinoKeys.subquery());
        destinoKeys.bind(listed, destinos.keys);
        DbSession::exec(listed, "SetExpFornCmpExt");
        if (!listed.next() || listed.value(0).toLongLong() < destinos.keys.size())
            throw RpcError(kRowChanged, "Um fornecedor de destino escolhido não está mais cadastrado.",
                           "destination supplier not in FORNECEDOR");
    };
    return plan;
}

} // namespace appserver
