#include "bench/packet/SupplierPacket.h"
#include <QStringList>
#include <malloc.h>

namespace packetbench {

namespace {

struct FieldSpec {
    const char *name;
    int width;
};
constexpr FieldSpec kFields[] = {{"CDPAIS", 4},       {"SGESTADO", 2},       {"CDMUNICIPIO", 4},
                                 {"CDFORNECED", 21},  {"IDTPIJURFORN", 1},   {"NRINSJURFORN", 20},
                                 {"NMRAZSOCFORN", 40}, {"NMFANTFORN", 40}};

const QStringList kStates = {"SP", "MG", "RJ", "PR", "RS", "BA", "SC", "GO", "PE", "CE"};
const QStringList kCompanies = {
    "Auto Peças Conceição Ltda",
    "Comércio de Peças São Paulo Ltda",
    "Distribuidora Médica Irmãos Gonçalves SA", // exactly 40 characters
    "Indústria de Alimentos Paraná S.A.",
    "Ferragens & Ferramentas Goiás Ltda",
    "Transportes Rodoviários Araújo ME",
    "Móveis e Decoração Assunção EIRELI",
    "Papelaria Universitária Brasília Ltda",
};
const QStringList kPeople = {"José da Conceição Araújo", "Maria Antônia Simões", "João Gonçalves Lourenço",
                             "Ana Lúcia Câmara Magalhães"};
const QStringList kTrades = {"Conceição Peças", "Peças São Paulo", "Irmãos Gonçalves", "Alimentos Paraná",
                             "Ferragens Goiás", "Araújo Transportes", "Móveis Assunção", "Papelaria <UnB>"};

QString digits(quint64 n, int width) { return QString::number(n).rightJustified(width, u'0').right(width); }

} // namespace

DataPacket supplierPacket(int rows)
{
    DataPacket p;
    for (const FieldSpec &f : kFields) {
        PacketField pf;
        pf.name = QString::fromLatin1(f.name);
        pf.width = f.width;
        p.fields.push_back(pf);
    }
    p.rows.reserve(size_t(rows));
    quint64 seed = 0x9E3779B97F4A7C15ull;
    for (int r = 0; r < rows; ++r) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const quint64 x = seed >> 17;
        const bool company = x % 5 != 0;
        PacketRow row;
        row.values = {
            QStringLiteral("1058"),
            kStates[int(x % 10)],
            digits(x % 9000 + 1000, 4),
            digits(quint64(r) + 1, 21),
            company ? QStringLiteral("J") : QStringLiteral("F"),
            company ? digits(x * 7 % 100000000000000ull, 14) : digits(x * 3 % 100000000000ull, 11),
            company ? kCompanies[int(x / 10 % kCompanies.size())] : kPeople[int(x / 10 % kPeople.size())],
            company ? kTrades[int(x / 100 % kTrades.size())] : QString(),
        };
        if (!company && x % 3 == 0)
            row.values[7].reset(); // some people have no trade name (NULL), others ""
        p.rows.push_back(std::move(row));
    }
    return p;
}

std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

} // namespace packetbench
