// The change journal read page by page, and the preview of bulk writes (counts per state and
// the first pairs), computed set-based without writing.
#include "server/module/FornCmpExtraModule.h"

#include "host/db/JournalLists.h"
#include "server/db/DbSession.h"
#include "server/module/BulkPlan.h"
#include "server/module/Journal.h"
#include "server/module/ResultPacket.h"
#include "server/module/TextArgs.h"
#include "server/rpc/RpcError.h"

#include <QDate>

namespace appserver {

using nlohmann::json;

namespace {

// A blank page argument gives kDefaultPage rows. kMaxPage is the upper bound that numberArgument
// enforces, and the text of kPageMessage repeats it, so the two must change together. The pair
// preview takes no page arguments and stops at kPreviewPairs.
constexpr int kDefaultPage = 100;
constexpr int kMaxPage = 1000;
constexpr int kPreviewPairs = 1000;

[[noreturn]] void invalid(const char *message, const char *detail)
{
    throw RpcError(kInvalidParams, message, detail);
}

// "" -> fallback; otherwise digits only, within [min, max].
long long numberArgument(const QString &text, long long fallback, long long min, long long max, const char *message)
{
    // The fallback is returned without the range check, so it may lie outside min and max.
    // getLotes relies on this: its batch number has fallback 0 and minimum 1, so 0 can only mean
    // that no number was given.
    if (text.isEmpty())
        return fallback;
    // Eighteen digits fit in a signed 64-bit number, so the conversion below cannot overflow.
    // Leading zeros count towards the length too.
    if (text.size() > 18)
        invalid(message, "number out of range");
    // Checked by character because toLongLong alone would also take a sign or surrounding spaces.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            invalid(message, "not a number");
    const long long n = text.toLongLong();
    if (n < min || n > max)
        invalid(message, "number out of range");
    return n;
}

// "" or a date as yyyy-MM-dd.
QDate dateArgument(const QString &text)
{
    // A null date stands for no bound; getLotes tests isValid() both when it adds the condition
    // and when it binds the value.
    if (text.isEmpty())
        return {};
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // The length test keeps the text to exactly ten characters, and isValid() refuses days that do
    // not exist, such as 30 February.
    if (text.size() != 10 || !d.isValid())
        invalid("Data inválida: use o formato AAAA-MM-DD.", "date must be yyyy-MM-dd");
    return d;
}

// Row limit (and offset) of a page; bound, so the statement text stays the same.
QString pageClause(DatabaseEngine engine, bool withOffset)
{
    // Firebird counts rows from 1 and takes the first and last row, both inclusive; the other form
    // takes a row count and a number of rows to skip. The placeholder names differ as well, so
    // this method and bindPage must choose by engine in the same way.
    if (engine == DatabaseEngine::Firebird)
        return withOffset ? QStringLiteral(" ROWS :PRIMEIRA TO :ULTIMA") : QStringLiteral(" ROWS :ULTIMA");
    return withOffset ? QStringLiteral(" LIMIT :QUANTIDADE OFFSET :DESDE") : QStringLiteral(" LIMIT :QUANTIDADE");
}

void bindPage(QSqlQuery &q, DatabaseEngine engine, long long offset, long long count)
{
    // For offset 200 and count 100, Firebird gets rows 201 to 300 and the other engine gets LIMIT
    // 100 OFFSET 200. Where the clause was built without an offset the callers pass 0, so :ULTIMA
    // is then simply the count.
    if (engine == DatabaseEngine::Firebird) {
        q.bindValue(QStringLiteral(":PRIMEIRA"), offset + 1);
        q.bindValue(QStringLiteral(":ULTIMA"), offset + count);
    } else {
        q.bindValue(QStringLiteral(":QUANTIDADE"), count);
        q.bindValue(QStringLiteral(":DESDE"), offset);
    }
}

const char *kPageMessage = "Quantidade por página inválida: informe de 1 a 1000.";

} // namespace

// Lists batches newest first and pages by key instead of by offset: passing the lowest NRLOTE of
// one page as args[5] gives the next page. Batches added meanwhile have no effect on later pages
// as long as their numbers are higher. The rows leave through the packet, so the returned JSON
// value is null.
json FornCmpExtraModule::getLotes(const QStringList &args, CallStats &stats, const CallContext &)
{
    const QDate from = dateArgument(args[0]);
    const QDate to = dateArgument(args[1]);
    const QString &user = args[2];
    const QString &municipio = args[3];
    const QString &fornecedor = args[4];
    const long long before = numberArgument(args[5], 0, 1, 999999999999999999LL,
                                            "Número de lote inválido: informe o número de um lote do histórico.");
    const long long count = numberArgument(args[6], kDefaultPage, 1, kMaxPage, kPageMessage);
    // The key is cut at fixed positions below, so a shorter or longer one would put characters in
    // the wrong column.
    if (!municipio.isEmpty() && municipio.size() != kMunicipioKeyWidth)
        invalid("Município inválido: informe a chave de 10 caracteres (país, estado e município).",
                "municipality key must have 10 characters");
    ResultPacket packet({{"NRLOTE", 20}, {"DTLOTE", 24}, {"NMUSUARIO", 60}, {"IDUSUVERIFICADO", 1}, {"NMMETODO", 30},
                         {"DSARGUMENTOS", 255}, {"QTINCLUIDOS", 20}, {"QTEXCLUIDOS", 20}, {"QTIGNORADOS", 20},
                         {"NRLOTEDESFEITO", 20}, {"NRLOTEDESFEITOPOR", 20}},
                        maxPacketBytes_);
    // A filter longer than its column matches nothing.
    if (fitsWidth(user, 60) && fitsWidth(fornecedor, kCdFornecedWidth)) {
        // The session is fetched only inside this branch, so a filter that is too long answers
        // with an empty packet and without touching the database.
        DbSession &session = currentSession_();
        // U is the batch that undid L, if there is one. NRLOTEDESFEITO is unique, so the join adds
        // at most one row and never repeats a batch. The condition 1 = 1 lets every filter below
        // start with AND, whichever of them are present.
        QString sql = QStringLiteral(
            "SELECT L.NRLOTE, L.DTLOTE, L.NMUSUARIO, L.IDUSUVERIFICADO, L.NMMETODO, L.DSARGUMENTOS, L.QTINCLUIDOS, "
            "L.QTEXCLUIDOS, L.QTIGNORADOS, L.NRLOTEDESFEITO, U.NRLOTE FROM LOTEFORNCMPEXTRA L "
            "LEFT JOIN LOTEFORNCMPEXTRA U ON U.NRLOTEDESFEITO = L.NRLOTE WHERE 1 = 1");
        if (from.isValid())
            sql += QStringLiteral(" AND L.DTLOTE >= :DE");
        // Exclusive, because the value bound is the day after the requested one: an end on the
        // 10th becomes "before the 11th", which keeps batches from any time of the 10th.
        if (to.isValid())
            sql += QStringLiteral(" AND L.DTLOTE < :ATE");
        if (!user.isEmpty())
            sql += QStringLiteral(" AND L.NMUSUARIO = :USUARIO");
        if (before > 0)
            sql += QStringLiteral(" AND L.NRLOTE < :ANTES");
        // The municipality: a lookup by the key of the batch's rows; the supplier: in the lists of them.
        if (!municipio.isEmpty())
            sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM LOTEFORNCMPEXTRAMUN J WHERE J.NRLOTE = L.NRLOTE AND "
                                  "J.CDPAIS = :CDPAIS AND J.SGESTADO = :SGESTADO AND J.CDMUNICIPIO = :CDMUNICIPIO)");
        if (!fornecedor.isEmpty())
            sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM LOTEFORNCMPEXTRAMUN J WHERE J.NRLOTE = L.NRLOTE AND ")
                   + journalListContains(session.engine(), QStringLiteral(":CDFORNECED")) + QLatin1Char(')');
        sql += QStringLiteral(" ORDER BY L.NRLOTE DESC") + pageClause(session.engine(), false);
        session.read([&] { onJournalTables(session.engine(), [&] {
            QSqlQuery &q = session.query(sql);
            // Each binding repeats the test that added its placeholder to the statement above. A
            // filter added or changed in one place must be changed in the other.
            if (from.isValid())
                q.bindValue(QStringLiteral(":DE"), from.toString(Qt::ISODate));
            if (to.isValid())
                q.bindValue(QStringLiteral(":ATE"), to.addDays(1).toString(Qt::ISODate));
            if (!user.isEmpty())
                q.bindValue(QStringLiteral(":USUARIO"), user);
            if (before > 0)
                q.bindValue(QStringLiteral(":ANTES"), before);
            if (!municipio.isEmpty()) {
                // With widths of 4 and 2, a key "0001SP0020" is cut into "0001", "SP" and "0020";
                // the last part takes whatever remains.
                q.bindValue(QStringLiteral(":CDPAIS"), municipio.left(kCdPaisWidth));
                q.bindValue(QStringLiteral(":SGESTADO"), municipio.mid(kCdPaisWidth, kSgEstadoWidth));
                q.bindValue(QStringLiteral(":CDMUNICIPIO"), municipio.mid(kCdPaisWidth + kSgEstadoWidth));
            }
            if (!fornecedor.isEmpty())
                q.bindValue(QStringLiteral(":CDFORNECED"), fornecedor);
            bindPage(q, session.engine(), 0, count);
            DbSession::exec(q, "GetLotes");
            packet.appendRows(q);
        }); });
    }
    stats.rows = packet.rowCount();
    packet.writeJsonResult(stats);
    return nullptr;
}

// Finds a page in two steps. The first statement adds up the stored pair counts by municipality to
// learn which municipalities the page touches; the second expands and sorts the supplier lists of
// those only, not of the whole batch. This holds only while both statements sort municipalities
// alike and QTPARES equals the number of suppliers in its list; otherwise pages would skip or
// repeat pairs.
json FornCmpExtraModule::getParesLote(const QStringList &args, CallStats &stats, const CallContext &)
{
    const char *batchMessage = "Número de lote inválido: informe o número de um lote do histórico.";
    // Refused here because numberArgument would turn an empty text into the fallback 0 instead of
    // an error.
    if (args[0].isEmpty())
        invalid(batchMessage, "batch is empty");
    const long long batch = numberArgument(args[0], 0, 1, 999999999999999999LL, batchMessage);
    // The limit of fifteen digits leaves ample room for the sums of offset and count below, here
    // and in bindPage.
    const long long offset = numberArgument(args[1], 0, 0, 999999999999999LL,
                                            "Posição inválida: informe quantos pares pular (0 ou mais).");
    const long long count = numberArgument(args[2], kDefaultPage, 1, kMaxPage, kPageMessage);
    ResultPacket packet({{"IDOPERACAO", 1}, {"CDPAIS", 4}, {"SGESTADO", 2}, {"CDMUNICIPIO", 4}, {"NMMUNICIPIO", 60},
                         {"CDFORNECED", 21}, {"IDTPIJURFORN", 1}, {"NRINSJURFORN", 20}, {"NMRAZSOCFORN", 40}},
                        maxPacketBytes_);
    DbSession &session = currentSession_();
    const DatabaseEngine engine = session.engine();
    session.read([&] { onJournalTables(engine, [&] {
        // The municipalities of the batch in key order with their pairs (both operations): the
        // page's pairs lie in the municipalities from the one where the offset falls on.
        QSqlQuery &counts = session.query(QStringLiteral(
            "SELECT CDPAIS, SGESTADO, CDMUNICIPIO, SUM(QTPARES) FROM LOTEFORNCMPEXTRAMUN WHERE NRLOTE = :NRLOTE "
            "GROUP BY CDPAIS, SGESTADO, CDMUNICIPIO ORDER BY CDPAIS, SGESTADO, CDMUNICIPIO"));
        counts.bindValue(QStringLiteral(":NRLOTE"), batch);
        DbSession::exec(counts, "GetParesLote");
        QStringList first, last;
        long long firstStart = 0;
        // With municipalities A, B and C of 30, 50 and 40 pairs, offset 60 and count 40, the page
        // ends before position 100. A covers 0 to 29 and is passed over; B starts at 30 and
        // reaches 80, so it becomes first with firstStart 30; C starts at 80, still below 100, and
        // becomes last. The loop stops once position reaches the end of the page.
        for (long long position = 0; counts.next() && position < offset + count;) {
            const long long pairs = counts.value(3).toLongLong();
            if (first.isEmpty() && position + pairs > offset) {
                first = QStringList{counts.value(0).toString(), counts.value(1).toString(), counts.value(2).toString()};
                firstStart = position;
            }
            if (!first.isEmpty())
                last = QStringList{counts.value(0).toString(), counts.value(1).toString(), counts.value(2).toString()};
            position += pairs;
        }
        // The counting result is closed before the second statement runs.
        counts.finish();
        // True for an unknown batch and for an offset at or past the last pair. The return leaves
        // only this lambda, so the caller still gets a packet, with no rows.
        if (first.isEmpty())
            return;
        // Those municipalities' pairs, expanded and sorted, from the offset within the first.
        const QString sql =
            QStringLiteral("SELECT P.IDOPERACAO, P.CDPAIS, P.SGESTADO, P.CDMUNICIPIO, M.NMMUNICIPIO, P.CDFORNECED, "
                           "F.IDTPIJURFORN, F.NRINSJURFORN, F.NMRAZSOCFORN FROM (SELECT J.IDOPERACAO AS IDOPERACAO, "
                           "J.CDPAIS AS CDPAIS, J.SGESTADO AS SGESTADO, J.CDMUNICIPIO AS CDMUNICIPIO, %1 AS CDFORNECED "
                           "FROM %2 WHERE J.NRLOTE = :NRLOTE AND (J.CDPAIS > :P0 OR (J.CDPAIS = :P0 AND (J.SGESTADO > :S0 "
                           "OR (J.SGESTADO = :S0 AND J.CDMUNICIPIO >= :M0)))) AND (J.CDPAIS < :P1 OR (J.CDPAIS = :P1 AND "
                           "(J.SGESTADO < :S1 OR (J.SGESTADO = :S1 AND J.CDMUNICIPIO <= :M1))))) P "
                           "LEFT JOIN MUNICIPIO M ON M.CDPAIS = P.CDPAIS AND M.SGESTADO = P.SGESTADO AND "
                           "M.CDMUNICIPIO = P.CDMUNICIPIO LEFT JOIN FORNECEDOR F ON F.CDFORNECED = P.CDFORNECED "
                           "ORDER BY P.CDPAIS, P.SGESTADO, P.CDMUNICIPIO, P.CDFORNECED")
                .arg(journalListSupplier(engine), journalPairsFrom(engine))
            + pageClause(engine, true);
        // The names come by LEFT JOIN, so a pair whose municipality or supplier no longer exists
        // is still listed, with its names null.
        QSqlQuery &q = session.query(sql);
        q.bindValue(QStringLiteral(":NRLOTE"), batch);
        // The nested conditions compare country, state and municipality as one key, from first to
        // last, both inclusive. When the page lies within a single municipality the two bounds are
        // equal.
        q.bindValue(QStringLiteral(":P0"), first[0]);
        q.bindValue(QStringLiteral(":S0"), first[1]);
        q.bindValue(QStringLiteral(":M0"), first[2]);
        q.bindValue(QStringLiteral(":P1"), last[0]);
        q.bindValue(QStringLiteral(":S1"), last[1]);
        q.bindValue(QStringLiteral(":M1"), last[2]);
        // The range begins at the first municipality, not at the start of the batch, so the offset
        // is made relative to it. In the example above 60 - 30 = 30: the last 20 pairs of B and
        // the first 20 of C make up the page of 40.
        bindPage(q, engine, offset - firstStart, count);
        DbSession::exec(q, "GetParesLote");
        packet.appendRows(q);
    }); });
    stats.rows = packet.rowCount();
    packet.writeJsonResult(stats);
    return nullptr;
}

namespace {

// The pairs a plan would add ('I') or remove ('E'), as "SELECT op, country, state, municipality,
// supplier FROM ...", the same choice the write makes. The operation is cast: Firebird would pad a
// CHAR literal to its width in bytes.
QString previewPairs(const BulkPlan &plan)
{
    // No alias on the table, because the plan's condition uses unqualified column names.
    if (!plan.insert)
        return QStringLiteral("SELECT CAST('E' AS VARCHAR(1)) AS IDOPERACAO, CDPAIS, SGESTADO, CDMUNICIPIO, CDFORNECED FROM FORNCMPEXTRA ")
               + plan.where;
    // The plan's fromWhere must already hold a WHERE, since the NOT EXISTS test is added with AND.
    // Each arg call works on its own literal only, so a percent sign inside fromWhere is left
    // alone.
    return QStringLiteral("SELECT CAST('I' AS VARCHAR(1)) AS IDOPERACAO, %1 AS CDPAIS, %2 AS SGESTADO, %3 AS CDMUNICIPIO, %4 AS CDFORNECED ")
               .arg(plan.columns[0], plan.columns[1], plan.columns[2], plan.columns[3])
           + plan.fromWhere
           + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM FORNCMPEXTRA E WHERE E.CDPAIS = %1 AND E.SGESTADO = %2 AND "
                            "E.CDMUNICIPIO = %3 AND E.CDFORNECED = %4)")
                 .arg(plan.columns[0], plan.columns[1], plan.columns[2], plan.columns[3]);
}

// Shared by both previews: wraps the pairs of previewPairs either in counts per state ("E") or in
// a list with names ("P"). The view is checked before any statement runs. plan.check is not called
// here, so a preview can show pairs for a write that is then refused.
json preview(DbSession &session, const BulkPlan &plan, const QString &view, CallStats &stats, long long maxBytes)
{
    const bool perState = view == QLatin1String("E");
    if (!perState && view != QLatin1String("P"))
        invalid("Visão inválida: use \"E\" para as contagens por estado ou \"P\" para os pares.",
                "view must be E or P");
    ResultPacket counts({{"CDPAIS", 4}, {"SGESTADO", 2}, {"NMESTADO", 60}, {"QTINCLUIR", 20}, {"QTEXCLUIR", 20}}, maxBytes);
    ResultPacket pairs({{"IDOPERACAO", 1}, {"CDPAIS", 4}, {"SGESTADO", 2}, {"CDMUNICIPIO", 4}, {"NMMUNICIPIO", 60},
                        {"CDFORNECED", 21}, {"IDTPIJURFORN", 1}, {"NRINSJURFORN", 20}, {"NMRAZSOCFORN", 40}},
                       maxBytes);
    ResultPacket &packet = perState ? counts : pairs;
    // An empty selection skips the database and answers with the chosen view's columns and no
    // rows.
    if (!plan.nothing) {
        QString sql;
        if (perState) {
            // A plan either adds or removes, so one of the two columns is a constant zero: an
            // insert plan with 12 pairs in a state shows 12 and 0.
            const QString add = plan.insert ? QStringLiteral("C.QT") : QStringLiteral("0");
            const QString remove = plan.insert ? QStringLiteral("0") : QStringLiteral("C.QT");
            sql = QStringLiteral("SELECT C.CDPAIS, C.SGESTADO, S.NMESTADO, %1, %2 FROM (SELECT P.CDPAIS, P.SGESTADO, "
                                 "COUNT(*) AS QT FROM (")
                      .arg(add, remove)
                  + previewPairs(plan)
                  + QStringLiteral(") P GROUP BY P.CDPAIS, P.SGESTADO) C LEFT JOIN ESTADO S ON S.CDPAIS = C.CDPAIS AND "
                                   "S.SGESTADO = C.SGESTADO ORDER BY C.CDPAIS, C.SGESTADO");
        } else {
            // The first pairs in key order, then their names (joined on those rows only).
            const QString keyOrder = QStringLiteral(" ORDER BY P.CDPAIS, P.SGESTADO, P.CDMUNICIPIO, P.CDFORNECED");
            // The limit sits in the inner select so that it picks the pairs before the names are
            // joined. The order is given twice because a join does not promise to keep the inner
            // one; both levels use the alias P, so the same text serves both.
            sql = QStringLiteral("SELECT P.IDOPERACAO, P.CDPAIS, P.SGESTADO, P.CDMUNICIPIO, M.NMMUNICIPIO, P.CDFORNECED, "
                                 "F.IDTPIJURFORN, F.NRINSJURFORN, F.NMRAZSOCFORN FROM (SELECT P.IDOPERACAO, P.CDPAIS, "
                                 "P.SGESTADO, P.CDMUNICIPIO, P.CDFORNECED FROM (")
                  + previewPairs(plan) + QStringLiteral(") P") + keyOrder + pageClause(session.engine(), false)
                  + QStringLiteral(") P LEFT JOIN MUNICIPIO M ON M.CDPAIS = P.CDPAIS AND M.SGESTADO = P.SGESTADO AND "
                                   "M.CDMUNICIPIO = P.CDMUNICIPIO LEFT JOIN FORNECEDOR F ON F.CDFORNECED = P.CDFORNECED")
                  + keyOrder;
        }
        session.read(
            [&] {
                // Must come before the query, which may refer to the key lists loaded here, and in
                // the same read.
                plan.load(session);
                QSqlQuery &q = session.query(sql);
                plan.bind(q);
                // Only the pair view has a page clause; the counts statement contains no such
                // placeholders.
                if (!perState)
                    bindPage(q, session.engine(), 0, kPreviewPairs);
                DbSession::exec(q, "preview");
                packet.appendRows(q);
            },
            true);
    }
    stats.rows = packet.rowCount();
    packet.writeJsonResult(stats);
    return nullptr;
}

} // namespace

json FornCmpExtraModule::previaAutomatica(const QStringList &args, CallStats &stats, const CallContext &)
{
    // The plan comes from the same function that automatica uses, so the preview follows the
    // write's selection. The view is the argument after the plan's own three.
    DbSession &session = currentSession_();
    return preview(session, automaticaPlan(session, args), args[3], stats, maxPacketBytes_);
}

json FornCmpExtraModule::previaExpFornCmpExt(const QStringList &args, CallStats &stats, const CallContext &)
{
    // Built like the other preview, from the plan setExpFornCmpExt writes with; here the view
    // follows the plan's five arguments.
    DbSession &session = currentSession_();
    return preview(session, exportPlan(session, args), args[5], stats, maxPacketBytes_);
}

} // namespace appserver
