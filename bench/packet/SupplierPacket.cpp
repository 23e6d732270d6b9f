/*
 * Generates supplier rows from fixed word lists and a fixed seed, so the same row count gives the
 * same packet in every run, and separately reads how much heap the process has in use. Each row
 * draws one pseudo-random number and takes its column values from different parts of it. The
 * values are placed by position and must stay in the order of the field table.
 */
#include "bench/packet/SupplierPacket.h"
#include <QStringList>
#include <malloc.h>

namespace packetbench {

namespace {

struct FieldDef {
    const char *name;
    int width;
};
constexpr FieldDef kFields[] = {{"CDPAIS", 4},       {"SGESTADO", 2},       {"CDMUNICIPIO", 4},
                                 {"CDFORNECED", 21},  {"IDTPIJURFORN", 1},   {"NRINSJURFORN", 20},
                                 {"NMRAZSOCFORN", 40}, {"NMFANTFORN", 40}};

// Cardinalities of a real list: one country, a few states and municipalities, unique codes
// and registrations, company names from 8 x 24 x 5 combinations, trade names from 24 x 10.
const QStringList kStates = {"SP", "MG", "RJ", "PR", "RS", "BA", "SC", "GO", "PE", "CE"};
// The list lengths are repeated as literal moduli in supplierPacket (8, 24, 5, 10, 40). A
// shortened list would be read past its end, and added entries would never be picked.
const QStringList kKinds = {"Auto Peças", "Comércio de Peças", "Distribuidora Médica", "Indústria de Alimentos",
                            "Ferragens & Ferramentas", "Transportes", "Móveis e Decoração", "Papelaria"};
const QStringList kSurnames = {"Conceição", "Gonçalves", "Araújo", "Simões",   "Magalhães", "Lourenço",
                               "Assunção",  "Câmara",    "Brandão", "Falcão",  "Guimarães", "Patrício",
                               "Estevão",   "Sebastião", "Romão",   "Antônio", "Gusmão",    "Quintão",
                               "Galvão",    "Leão",      "Bragança", "Mourão", "Cotrim",    "Sertório"};
const QStringList kSuffixes = {"Ltda", "S.A.", "ME", "EIRELI", "Irmãos Ltda"};
const QStringList kGoods = {"Peças", "Alimentos", "Ferragens", "Móveis", "Papelaria",
                            "Hospitalar", "Elétrica", "Química", "Têxtil", "<Atacado>"};
constexpr int kMunicipalities[40] = {
    7107, 2500, 4123, 3205, 1004, 5870, 6291, 7330, 8012, 1190, 2268, 3345, 4487, 5561, 6609, 7718, 8824, 9035, 1143, 2251,
    3370, 4402, 5519, 6676, 7783, 8891, 9902, 1317, 2426, 3538, 4645, 5752, 6867, 7974, 8085, 9196, 1203, 2314, 3429, 4530};
const QStringList kFirstNames = {"José", "Maria", "João", "Ana Lúcia", "Antônio", "Conceição", "Sebastião", "Inês"};

// Pads with zeros on the left, then keeps the last width characters: 42 in width 4 gives "0042",
// 12345 gives "2345".
QString digits(quint64 n, int width) { return QString::number(n).rightJustified(width, u'0').right(width); }

} // namespace

// The row count must not be negative, as reserve would receive it as a huge size. Zero gives a
// packet with fields and no rows.
DataPacket supplierPacket(int rows)
{
    DataPacket p;
    for (const FieldDef &f : kFields) {
        PacketField pf;
        pf.name = QString::fromLatin1(f.name);
        pf.width = f.width;
        p.fields.push_back(pf);
    }
    p.rows.reserve(size_t(rows));
    quint64 seed = 0x9E3779B97F4A7C15ull;
    for (int r = 0; r < rows; ++r) {
        // A linear congruential step that relies on unsigned 64-bit wrap-around. The low bits of
        // such a sequence repeat quickly, so the lowest 17 are dropped.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const quint64 x = seed >> 17;
        const bool company = x % 5 != 0;
        PacketRow row;
        // The divisors are running products of list lengths (10 x 8 = 80, 80 x 24 = 1920), so each
        // division exposes a new part of x. With x = 12346 the state is "SC" and the name
        // "Distribuidora Médica Guimarães S.A.". The longest company name would have 45
        // characters, hence the cut to the field's 40.
        row.values = {
            QStringLiteral("1058"),
            kStates[int(x % 10)],
            digits(kMunicipalities[int(x / 7 % 40)], 4),
            digits(quint64(r) + 1, 21),
            company ? QStringLiteral("J") : QStringLiteral("F"),
            company ? digits(x * 7 % 100000000000000ull, 14) : digits(x * 3 % 100000000000ull, 11),
            company ? (kKinds[int(x / 10 % 8)] + u' ' + kSurnames[int(x / 80 % 24)] + u' ' + kSuffixes[int(x / 1920 % 5)]).left(40)
                    : kFirstNames[int(x / 10 % 8)] + u' ' + kSurnames[int(x / 80 % 24)] + u' ' + kSurnames[int(x / 1920 % 24)],
            company ? kSurnames[int(x / 46080 % 24)] + u' ' + kGoods[int(x / 1105920 % 10)] : QString(),
        };
        if (!company && x % 3 == 0)
            row.values[7].reset(); // some people have no trade name (NULL), others ""
        p.rows.push_back(std::move(row));
    }
    return p;
}

// Large blocks are mapped separately and missing from uordblks, so hblkhd is added. The figure
// covers the whole process; the cost of one packet is the difference between two readings.
std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

} // namespace packetbench
