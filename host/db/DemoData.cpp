/*
 * Fills a database with demonstration data and returns how many rows were added to each table.
 * loadDemoData reads states and municipalities from compiled-in CSV files, then inserts states,
 * municipalities, suppliers and the links between suppliers and municipalities, in that order,
 * inside one transaction. Before each insertion step it reads the keys already stored, so a later
 * run skips rows that exist. Suppliers and their random links draw from one seeded generator,
 * which makes the number and order of draws part of the result.
 */
#include "host/db/DatabaseConnection.h"
#include "host/db/DatabaseError.h"
#include "host/db/BulkInserter.h"
#include "host/db/RegistrationNumbers.h"
#include "host/db/Schema.h"
#include "host/db/SqlExec.h"

#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

using namespace erpdb_internal;

// Outside any namespace, as Q_INIT_RESOURCE requires; the data files are compiled into erpdb.
static void initDemoResources() { Q_INIT_RESOURCE(erpdb_data); }

namespace {

// Same seed, same data on every platform (std distributions differ between libraries).
class DemoRandom
{
public:
    // A xorshift generator that starts at zero stays at zero; the added 1 gives seed 0 a usable
    // state of 1.
    explicit DemoRandom(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint32_t next()
    {
        // The next state depends on these three shifts in this order; changing one changes all the
        // demonstration data.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<std::uint32_t>(m_state >> 16);
    }
    // Gives 0 to n-1. n must be above zero, since the remainder of a division by zero is
    // undefined.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    template <typename T, std::size_t N> const T &pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    std::uint64_t m_state;
};

std::vector<QStringList> readCsv(const QString &resource, int columns)
{
    // Registers the compiled-in files, which must happen before a ":/" path can be opened.
    initDemoResources();
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw DatabaseError(QStringLiteral("Dados de demonstração %1 não encontrados no programa.").arg(resource));
    std::vector<QStringList> rows;
    f.readLine();  // header
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        // There is no quoting, so a semicolon inside a value raises the field count and the line
        // is refused. Empty fields between semicolons are kept and counted.
        const QStringList fields = line.split(QLatin1Char(';'));
        // Callers index the fields without testing, relying on this exact count.
        if (fields.size() != columns)
            throw DatabaseError(QStringLiteral("Linha inválida em %1: %2").arg(resource, line));
        rows.push_back(fields);
    }
    return rows;
}

// Reads only the first column, so a key of several columns must be concatenated in the SQL, in the
// same order and with the same separator as the caller uses for its lookups.
QSet<QString> existingKeys(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throwQueryError(db, q, QStringLiteral("ler as chaves existentes"));
    QSet<QString> keys;
    while (q.next())
        keys.insert(q.value(0).toString());
    return keys;
}

const char *const kFirstNames[] = {"José", "Maria", "João", "Ana", "Antônio", "Francisca", "Luís", "Conceição",
                                   "Sebastião", "Luíza", "Inês", "Cláudio", "Mônica", "Raimundo", "Lúcia", "Vinícius",
                                   "Márcia", "Flávio", "Débora", "Ângela", "Irene", "Giovana"};
const char *const kSurnames[] = {"da Silva", "dos Santos", "Gonçalves", "Conceição", "D'Ávila", "Araújo",
                                 "D'Almeida", "Magalhães", "Brandão", "Simões", "Assunção", "Falcão", "Peçanha",
                                 "Sant'Anna", "Ribeiro", "Guimarães", "Lopes", "Câmara", "Leão", "Nóbrega"};
const char *const kBusinesses[] = {"Comércio de Peças", "Distribuidora", "Materiais de Construção", "Indústria",
                                   "Transportes", "Alimentos", "Papelaria", "Serviços Técnicos", "Ferragens",
                                   "Farmácia", "Confecções", "Agropecuária", "Importação e Exportação"};
const char *const kSuffixes[] = {"Ltda", "S.A.", "ME", "EIRELI", "& Cia. Ltda", "Ltda EPP"};
const char *const kPlaces[] = {"São João", "Paraná", "Goiás", "Piauí", "Nordeste", "Pará", "Ceará", "Três Rios",
                               "Ipê Amarelo", "Jaú", "Maringá", "Mogi Guaçu", "Caxias do Sul", "Olho d'Água"};

QString cut40(QString s)
{
    s = s.simplified();
    // Cutting can leave a space at the end, hence the second trim.
    return s.size() > 40 ? s.left(40).trimmed() : s;
}

QString digits(DemoRandom &r, int n)
{
    QString s;
    // Built as text, one draw per digit, so that leading zeros survive.
    for (int i = 0; i < n; ++i)
        s += QChar('0' + r.below(10));
    return s;
}

struct Supplier
{
    QString code, number, type, companyName, tradeName;
};

// Types in turn: CPF, numeric CNPJ, alphanumeric CNPJ, other, legal-entity registration.
Supplier makeSupplier(DemoRandom &r, int index)
{
    Supplier s;
    s.code = QString::number(index);
    // The person and company names are drawn for each supplier, even for types that use only one
    // of them. Removing an unused draw would change the suppliers that follow.
    const QString person = QString::fromUtf8(r.pick(kFirstNames)) + QLatin1Char(' ') + QString::fromUtf8(r.pick(kSurnames))
                           + QLatin1Char(' ') + QString::fromUtf8(r.pick(kSurnames));
    const QString company = QString::fromUtf8(r.pick(kBusinesses)) + QLatin1Char(' ') + QString::fromUtf8(r.pick(kPlaces));
    // Codes start at 1, so suppliers 1 and 2 get the two CNPJ forms, 3 a foreign number, 4 type
    // "I" and 5 a CPF, after which the cycle repeats.
    switch (index % 5) {
    case 0: {
        const QString base = digits(r, 9);
        s.type = QStringLiteral("F");
        // The check digits are computed from the nine base digits and appended, giving the usual
        // 11-digit CPF.
        s.number = base + cpfCheckDigits(base);
        s.companyName = cut40(person);
        s.tradeName = cut40(QString::fromUtf8(r.pick(kBusinesses)) + QLatin1Char(' ') + person.section(QLatin1Char(' '), 0, 0));
        break;
    }
    case 1:
    case 2: {
        QString base;
        // Both forms have an 8-character root followed by the establishment number 0001. Only the
        // root differs: digits alone, or digits and capital letters.
        if (index % 5 == 1) {
            base = digits(r, 8) + QStringLiteral("0001");
        } else {
            static const char alnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
            for (int i = 0; i < 8; ++i)
                base += QChar(alnum[r.below(36)]);
            base += QStringLiteral("0001");
        }
        s.type = QStringLiteral("J");
        s.number = base + cnpjCheckDigits(base);
        s.companyName = cut40(company + QLatin1Char(' ') + QString::fromUtf8(r.pick(kSuffixes)));
        s.tradeName = cut40(company);
        break;
    }
    case 3:
        s.type = QStringLiteral("O");
        s.number = QStringLiteral("EX") + digits(r, 9);
        s.companyName = cut40(QStringLiteral("Fornecedor Estrangeiro ") + QString::fromUtf8(r.pick(kSurnames)));
        s.tradeName = cut40(QString::fromUtf8(r.pick(kBusinesses)) + QStringLiteral(" Internacional"));
        break;
    default:
        s.type = QStringLiteral("I");
        s.number = digits(r, 12);
        s.companyName = cut40(QStringLiteral("Associação ") + QString::fromUtf8(r.pick(kPlaces)) + QLatin1Char(' ')
                              + QString::fromUtf8(r.pick(kSurnames)));
        s.tradeName = cut40(QStringLiteral("Associação ") + QString::fromUtf8(r.pick(kPlaces)));
        break;
    }
    if (s.number.size() > 20)
        s.number.truncate(20);
    return s;
}

}  // namespace

DemoCounts loadDemoData(const QSqlDatabase &constDb, const DemoOptions &options)
{
    // The copy shares the caller's connection; it is needed because the parameter is const.
    QSqlDatabase db = constDb;
    if (schemaVersion(db) < 1)
        throw DatabaseError(QStringLiteral("O banco de dados %1 ainda não tem o esquema; rode antes \"erp-admin init\".")
                                .arg(databaseDisplayName(db)));
    // Both files are read before the transaction begins, so a missing or malformed one fails with
    // nothing written.
    const auto states = readCsv(QStringLiteral(":/erpdb/estados.csv"), 3);
    const auto municipalities = readCsv(QStringLiteral(":/erpdb/municipios.csv"), 4);
    DemoCounts counts;
    // Commit comes only after the last flush, so an exception before that point leaves the load
    // uncommitted.
    TransactionGuard tx(db, QStringLiteral("a carga de demonstração"));

    const QSet<QString> haveStates =
        existingKeys(db, QStringLiteral("SELECT CDPAIS||SGESTADO FROM ESTADO"));
    BulkInserter stateRows(db, QStringLiteral("ESTADO"), {"CDPAIS", "SGESTADO", "NMESTADO"});
    for (const QStringList &f : states)
        if (!haveStates.contains(f[0] + f[1]))
            stateRows.add({f[0], f[1], f[2]});
    // inserted() counts only rows already sent, so the flush has to come before the count is read.
    stateRows.flush();
    counts.states = stateRows.inserted();

    QSet<QString> haveMunicipalities =
        existingKeys(db, QStringLiteral("SELECT CDPAIS||SGESTADO||CDMUNICIPIO FROM MUNICIPIO"));
    BulkInserter municipalityRows(db, QStringLiteral("MUNICIPIO"), {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "NMMUNICIPIO"});
    QStringList municipalityKeys;
    for (const QStringList &f : municipalities) {
        const QString key = f[0] + f[1] + f[2];
        // Collected even when the row already exists, because the links below may use old
        // municipalities as well as new ones.
        municipalityKeys << key;
        if (!haveMunicipalities.contains(key))
            municipalityRows.add({f[0], f[1], f[2], f[3]});
    }
    municipalityRows.flush();
    counts.municipalities = municipalityRows.inserted();

    const QSet<QString> haveSuppliers = existingKeys(db, QStringLiteral("SELECT CDFORNECED FROM FORNECEDOR"));
    BulkInserter supplierRows(db, QStringLiteral("FORNECEDOR"),
                              {"CDFORNECED", "NRINSJURFORN", "IDTPIJURFORN", "NMRAZSOCFORN", "NMFANTFORN"});
    DemoRandom random(options.seed);
    QStringList supplierCodes;
    for (int i = 1; i <= options.suppliers; ++i) {
        // Generated even when the code is already stored, to keep the draws in step: supplier 7
        // comes out the same whether or not the first six exist.
        const Supplier s = makeSupplier(random, i);
        supplierCodes << s.code;
        if (!haveSuppliers.contains(s.code))
            supplierRows.add({s.code, s.number, s.type, s.companyName, s.tradeName});
    }
    supplierRows.flush();
    counts.suppliers = supplierRows.inserted();

    // Every supplier serves a few municipalities; the first ones also serve the first
    // municipality of each state, so that every state shows suppliers at once.
    const QSet<QString> haveLinks =
        existingKeys(db, QStringLiteral("SELECT CDPAIS||SGESTADO||CDMUNICIPIO||'|'||CDFORNECED FROM FORNCMPEXTRA"));
    BulkInserter linkRows(db, QStringLiteral("FORNCMPEXTRA"), {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED"});
    // Catches pairs chosen twice within this run, which haveLinks cannot know about.
    QSet<QString> added;
    auto link = [&](const QString &municipality, const QString &supplier) {
        const QString key = municipality + QLatin1Char('|') + supplier;
        if (haveLinks.contains(key) || added.contains(key))
            return;
        added.insert(key);
        // Splits the joined key by position, 4 characters, then 2, then 4: "AAAABBCCCC" gives
        // "AAAA", "BB" and "CCCC". This holds only while the CSV columns keep those widths.
        linkRows.add({municipality.left(4), municipality.mid(4, 2), municipality.mid(6, 4), supplier});
    };
    // With no municipalities the random pick below would call below(0).
    if (!municipalityKeys.isEmpty() && options.municipalitiesPerSupplier > 0) {
        QString lastState;
        int sampled = 0;
        for (const QString &m : municipalityKeys) {
            // Compares country and state with the previous key only, so the file has to be grouped
            // by state for each one to be sampled once.
            if (m.left(6) == lastState)
                continue;
            lastState = m.left(6);
            // Moves on five suppliers per state and wraps around. With 12 suppliers the first
            // state takes positions 0 to 4, the second 5 to 9, and the third 10, 11, 0, 1 and 2.
            // Without suppliers the loop does not run, so the remainder is never taken by zero.
            for (int j = 0; j < qMin(5, int(supplierCodes.size())); ++j)
                link(m, supplierCodes[(sampled * 5 + j) % supplierCodes.size()]);
            ++sampled;
        }
        // A repeated pick is dropped by link(), so a supplier may gain fewer links than the option
        // asks for.
        for (const QString &code : supplierCodes)
            for (int j = 0; j < options.municipalitiesPerSupplier; ++j)
                link(municipalityKeys[random.below(int(municipalityKeys.size()))], code);
    }
    linkRows.flush();
    counts.supplierMunicipalities = linkRows.inserted();
    tx.commit();
    return counts;
}
