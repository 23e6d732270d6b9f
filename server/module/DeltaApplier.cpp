/*
 * Applies a delta in two stages: planChanges decodes the packet and checks every key without
 * touching the database, then a single session.write callback carries out the planned changes in
 * delta order, each seeing the effect of those before it. PairStatements runs the SQL, while
 * NetChanges folds the steps into at most one operation per pair for the journal. Failures are
 * reported by throwing out of the callback, so no step may swallow an exception and carry on.
 */
#include "server/module/DeltaApplier.h"

#include "host/packet/PacketChanges.h"
#include "host/packet/PacketCodec.h"
#include "server/db/DbSession.h"
#include "server/module/FornCmpExtraModule.h"
#include "server/module/Journal.h"
#include "server/module/TextArgs.h"
#include "server/rpc/RpcError.h"

#include <array>
#include <map>

namespace appserver {

namespace {

// This order is the order of the parts in a PairKey: 0 to 2 are the municipality and 3 is the
// supplier. The widths below, describe and the :K0 to :K3 placeholders all depend on it.
constexpr std::array<const char *, 4> kKeyFields = {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED"};
constexpr std::array<int, 4> kKeyWidths = {kCdPaisWidth, kSgEstadoWidth, kCdMunicipioWidth, kCdFornecedWidth};

// The user gets one fixed message whatever went wrong; only the detail tells the cases apart.
[[noreturn]] void invalidDelta(const std::string &detail)
{
    throw RpcError(kInvalidParams, "Dados de alteração inválidos: o pacote enviado não pôde ser aplicado.", detail);
}

// Joins the municipality parts and sets the supplier apart: 0055, SP, 0001 and 12 become
// "0055SP0001/12".
std::string describe(const PairKey &key)
{
    return (key[0] + key[1] + key[2] + QLatin1Char('/') + key[3]).toStdString();
}

struct PlannedChange
{
    PacketChange::Kind kind;
    PairKey original;  // insert: the new row
    PairKey target;    // modify: the row after the change
};

// The indexes must already be known to be non-negative, which planChanges checks before calling.
// changeNumber counts from 1 and serves only the error detail.
PairKey keyFrom(const std::vector<std::optional<QString>> &values, const std::array<int, 4> &index,
                size_t changeNumber)
{
    PairKey key;
    for (size_t i = 0; i < 4; ++i) {
        // Null and empty are both refused, since each part of the key is required.
        const auto &value = values[index[i]];
        if (!value || value->isEmpty())
            invalidDelta("change " + std::to_string(changeNumber) + ": " + kKeyFields[i] + " is missing");
        if (!fitsWidth(*value, kKeyWidths[i]) || value->contains(QChar(0)))
            invalidDelta("change " + std::to_string(changeNumber) + ": " + kKeyFields[i] + " is too long");
        key[i] = *value;
    }
    return key;
}

std::vector<PlannedChange> planChanges(const QString &deltaXml, qint64 maxPacketBytes)
{
    // Declared outside the try block because the field lookup and the loop below still need them.
    // A PacketError becomes an invalid-parameters answer here; other exceptions pass through.
    DataPacket packet;
    std::vector<PacketChange> changes;
    try {
        PacketReadOptions options;
        options.maxBytes = static_cast<qsizetype>(maxPacketBytes);
        packet = readPacket(deltaXml, options);
        changes = packetChanges(packet);
    } catch (const PacketError &e) {
        invalidDelta(e.what());
    }
    // Fields are found by name, so the packet may order its columns freely and carry others
    // besides the key.
    std::array<int, 4> index{};
    for (size_t i = 0; i < 4; ++i) {
        index[i] = packet.fieldIndex(QString::fromLatin1(kKeyFields[i]));
        if (index[i] < 0)
            invalidDelta(std::string("field ") + kKeyFields[i] + " is missing");
    }
    std::vector<PlannedChange> planned;
    planned.reserve(changes.size());
    for (size_t n = 0; n < changes.size(); ++n) {
        const PacketChange &change = changes[n];
        PlannedChange p{change.kind, keyFrom(change.values, index, n + 1), {}};
        if (change.kind == PacketChange::Modify) {
            // Starts from the old values and overlays the changed ones: 0055, SP, 0001, 12 with
            // only CDFORNECED changed to 15 gives the target 0055, SP, 0001, 15. The result goes
            // through keyFrom as well, so a change cannot blank a key part or exceed its width.
            std::vector<std::optional<QString>> after = change.values;
            for (size_t f = 0; f < change.changed.size() && f < after.size(); ++f)
                if (change.changed[f].has_value())
                    after[f] = *change.changed[f];
            p.target = keyFrom(after, index, n + 1);
        }
        planned.push_back(std::move(p));
    }
    return planned;
}

// Single-pair statements on the session, which must outlive this object. Values are always bound,
// so each statement's text stays the same from one pair to the next.
class PairStatements
{
public:
    explicit PairStatements(DbSession &session) : session_(session) {}

    bool pairExists(const PairKey &k)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM FORNCMPEXTRA WHERE CDPAIS = :K0 AND SGESTADO = :K1 "
                                    "AND CDMUNICIPIO = :K2 AND CDFORNECED = :K3"),
                     k, 4);
    }
    // Binds three parts only, because the text has no :K3.
    bool municipioExists(const PairKey &k)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM MUNICIPIO WHERE CDPAIS = :K0 AND SGESTADO = :K1 "
                                    "AND CDMUNICIPIO = :K2"),
                     k, 3);
    }
    bool fornecedorExists(const PairKey &k)
    {
        QSqlQuery &q = session_.query(QStringLiteral("SELECT COUNT(*) FROM FORNECEDOR WHERE CDFORNECED = :K3"));
        q.bindValue(QStringLiteral(":K3"), k[3]);
        return scalar(q) > 0;
    }
    void insert(const PairKey &k)
    {
        QSqlQuery &q = session_.query(QStringLiteral("INSERT INTO FORNCMPEXTRA (CDPAIS, SGESTADO, CDMUNICIPIO, "
                                                     "CDFORNECED) VALUES (:K0, :K1, :K2, :K3)"));
        bindKey(q, k, 4, QStringLiteral(":K"));
        DbSession::exec(q, "SetData insert");
    }
    // Returns the number of rows deleted; the caller takes anything but 1 as a row that is gone.
    int remove(const PairKey &k)
    {
        QSqlQuery &q = session_.query(QStringLiteral("DELETE FROM FORNCMPEXTRA WHERE CDPAIS = :K0 AND "
                                                     "SGESTADO = :K1 AND CDMUNICIPIO = :K2 AND CDFORNECED = :K3"));
        bindKey(q, k, 4, QStringLiteral(":K"));
        DbSession::exec(q, "SetData delete");
        return q.numRowsAffected();
    }
    int update(const PairKey &from, const PairKey &to)
    {
        // Two placeholder prefixes, because the new and the old key appear in the same statement.
        QSqlQuery &q = session_.query(QStringLiteral(
            "UPDATE FORNCMPEXTRA SET CDPAIS = :N0, SGESTADO = :N1, CDMUNICIPIO = :N2, CDFORNECED = :N3 "
            "WHERE CDPAIS = :K0 AND SGESTADO = :K1 AND CDMUNICIPIO = :K2 AND CDFORNECED = :K3"));
        bindKey(q, to, 4, QStringLiteral(":N"));
        bindKey(q, from, 4, QStringLiteral(":K"));
        DbSession::exec(q, "SetData update");
        return q.numRowsAffected();
    }

private:
    // Numbers the placeholders from 0: prefix ":K" with three parts binds :K0, :K1 and :K2.
    static void bindKey(QSqlQuery &q, const PairKey &k, int parts, const QString &prefix)
    {
        for (int i = 0; i < parts; ++i)
            q.bindValue(prefix + QString::number(i), k[i]);
    }
    bool count(const QString &sql, const PairKey &k, int parts)
    {
        QSqlQuery &q = session_.query(sql);
        bindKey(q, k, parts, QStringLiteral(":K"));
        return scalar(q) > 0;
    }
    static long long scalar(QSqlQuery &q)
    {
        DbSession::exec(q, "SetData check");
        // The value is read before finish() releases the result; a result without a row counts as
        // 0.
        const long long n = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
        return n;
    }
    DbSession &session_;
};

// An inserted or changed-to row must be new and name a known municipality and supplier.
void checkNewRow(PairStatements &sql, const PairKey &key)
{
    // The order decides which error is reported when several apply: municipality, then supplier,
    // then duplicate. All three run before the write, so the user gets a specific message instead
    // of a database constraint error.
    if (!sql.municipioExists(key))
        throw RpcError(kRowConflict, "Município não cadastrado.", "unknown municipality " + describe(key));
    if (!sql.fornecedorExists(key))
        throw RpcError(kRowConflict, "Fornecedor não cadastrado.", "unknown supplier " + describe(key));
    if (sql.pairExists(key))
        throw RpcError(kRowConflict, "Fornecedor já cadastrado para o município.", "duplicate " + describe(key));
}

[[noreturn]] void rowGone(const PairKey &key)
{
    throw RpcError(kRowChanged, defaultRpcMessage(kRowChanged), "row no longer there " + describe(key));
}

// The net effect of the changes on each pair: a pair deleted and inserted again in one delta is
// unchanged and is not journalled.
class NetChanges
{
public:
    void added(const PairKey &k) { change(k, 'I', 'E'); }
    void removed(const PairKey &k) { change(k, 'E', 'I'); }
    // Writes one journal line per remaining pair, in key order, and returns how many were added
    // and removed.
    JournalCounts record(Journal &journal) const
    {
        JournalCounts counts;
        for (const auto &[key, op] : net_) {
            journal.recordPair(key, op);
            ++(op == 'I' ? counts.added : counts.removed);
        }
        return counts;
    }

private:
    void change(const PairKey &k, char op, char opposite)
    {
        // Delete then insert of one pair finds 'E' when adding 'I', and the entry is erased;
        // another delete stores 'E' again. This works because the checks around each write make
        // successive operations on one pair alternate.
        const auto it = net_.find(k);
        if (it != net_.end() && it->second == opposite)
            net_.erase(it);
        else
            net_[k] = op;
    }
    std::map<PairKey, char> net_;
};

} // namespace

long long applyFornCmpExtraDelta(DbSession &session, const QString &deltaXml, qint64 maxPacketBytes,
                                 const CallContext &caller)
{
    const std::vector<PlannedChange> changes = planChanges(deltaXml, maxPacketBytes);
    // An empty delta opens no transaction and leaves no batch in the journal.
    if (changes.empty())
        return 0;
    long long changed = 0;
    Journal journal(session, caller, "SetData", {});
    session.write([&] {
        // The counter lives outside the callback, so it is reset here, and the net changes are
        // created inside: should the callback run again, it starts from nothing.
        changed = 0;
        journal.begin();
        NetChanges net;
        PairStatements sql(session);
        for (const PlannedChange &change : changes) {
            switch (change.kind) {
            case PacketChange::Insert:
                checkNewRow(sql, change.original);
                sql.insert(change.original);
                net.added(change.original);
                ++changed;
                break;
            case PacketChange::Delete:
                if (sql.remove(change.original) != 1)
                    rowGone(change.original);
                net.removed(change.original);
                ++changed;
                break;
            case PacketChange::Modify:
                // Neither counted nor journalled, as no stored value changes.
                if (change.target == change.original) {
                    // Only columns this table does not store changed: the row must still be there.
                    if (!sql.pairExists(change.original))
                        rowGone(change.original);
                    break;
                }
                // Tested before the target, so that a vanished original is reported as changed
                // data and not as a conflict about the new row.
                if (!sql.pairExists(change.original))
                    rowGone(change.original);
                checkNewRow(sql, change.target);
                if (sql.update(change.original, change.target) != 1)
                    rowGone(change.original);
                // One change to the caller, but two pairs to the journal: moving a municipality
                // from supplier 12 to 15 records 'E' for 12 and 'I' for 15, while changed rises by
                // 1.
                net.removed(change.original);
                net.added(change.target);
                ++changed;
                break;
            }
        }
        // The argument is evaluated first, so the pairs are recorded before finish receives their
        // counts. If all changes cancelled out, both counts are zero.
        journal.finish(net.record(journal));
    });
    return changed;
}

} // namespace appserver
