// The export screen's data sets: the origin search and the destination lookup in FORNECEDOR, and
// the two client data sets the server fills (origin candidates, served municipalities).
#include "export/TfrmExpFornCmpExtra.h"

#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/query/TADOIBQuery.h"
#include "shared/TRegistrationDisplay.h"

namespace {

struct FieldDef {
    const char *name;
    int size;
    const char *label; // nullptr: hidden
    int displayWidth;  // 0: the size
};

void setUp(TField *field, const FieldDef &def)
{
    if (def.label)
        field->setDisplayLabel(QString::fromUtf8(def.label));
    field->setVisible(def.label != nullptr);
    field->setDisplayWidth(def.displayWidth ? def.displayWidth : def.size);
    field->setReadOnly(true);
}

void addFields(TADOIBQuery *query, std::initializer_list<FieldDef> defs)
{
    for (const FieldDef &def : defs)
        setUp(query->AddStringField(QString::fromLatin1(def.name), def.size), def);
}

void addFields(TClientDataSet *set, std::initializer_list<FieldDef> defs)
{
    for (const FieldDef &def : defs)
        setUp(set->AddField(QString::fromLatin1(def.name), TFieldType::ftString, def.size), def);
}

TDataSource *sourceOf(TDataSet *dataSet, const QString &name, QObject *owner)
{
    auto *source = new TDataSource(owner);
    source->setObjectName(name);
    source->setDataSet(dataSet);
    return source;
}

// Supplier columns in the order the lookups show them.
const std::initializer_list<FieldDef> kSupplierFields = {{"CDFORNECED", 21, nullptr, 0},
                                                         {"IDTPIJURFORN", 1, "Tipo", 10},
                                                         {"NRINSJURFORN", 20, "Inscrição", 0},
                                                         {"NMRAZSOCFORN", 40, "Razão Social", 0}};

} // namespace

void TfrmExpFornCmpExtra::CreateDataSets()
{
    // The origin by number and type. No Oracle text: the default one serves it.
    qryFornecedor = new TADOIBQuery(this);
    qryFornecedor->setObjectName(QStringLiteral("qryFornecedor"));
    const QStringList fornecedor{
        QStringLiteral("SELECT CDFORNECED, NRINSJURFORN, NMRAZSOCFORN, IDTPIJURFORN"),
        QStringLiteral("FROM FORNECEDOR"),
        QStringLiteral("WHERE (NRINSJURFORN = :P_NRINSJURFORN OR :P_TNRINSJURFORN = 'T')"),
        QStringLiteral("AND (IDTPIJURFORN = :P_IDTPIJURFORN OR :P_TIDTPIJURFORN = 'T')"),
        QStringLiteral("ORDER BY IDTPIJURFORN, NRINSJURFORN")};
    qryFornecedor->SQL = fornecedor;
    qryFornecedor->SQL_MSSQL = fornecedor;
    qryFornecedor->SQL_IB = fornecedor;
    for (const char *name : {"P_NRINSJURFORN", "P_TNRINSJURFORN", "P_IDTPIJURFORN", "P_TIDTPIJURFORN"})
        qryFornecedor->AddParam(QString::fromLatin1(name));
    addFields(qryFornecedor, {{"CDFORNECED", 21, nullptr, 0},
                              {"NRINSJURFORN", 20, "Inscrição", 0},
                              {"NMRAZSOCFORN", 40, "Razão Social", 0},
                              {"IDTPIJURFORN", 1, "Tipo", 0}});

    cdsInscricaoOrigem = new TClientDataSet(this);
    cdsInscricaoOrigem->setObjectName(QStringLiteral("cdsInscricaoOrigem"));
    addFields(cdsInscricaoOrigem, kSupplierFields);
    dtsInscricaoOrigem = sourceOf(cdsInscricaoOrigem, QStringLiteral("dtsInscricaoOrigem"), this);

    cdsMunicipio = new TClientDataSet(this);
    cdsMunicipio->setObjectName(QStringLiteral("cdsMunicipio"));
    addFields(cdsMunicipio, {{"IDMARCADO", 1, nullptr, 0},
                             {"CDPAIS", 4, "País", 0},
                             {"SGESTADO", 2, "Estado", 0},
                             {"CDMUNICIPIO", 4, "Código", 0},
                             // 60 as the column: real names pass 30 characters, and a longer
                             // value would refuse the whole list.
                             {"NMMUNICIPIO", 60, "Nome", 0},
                             {"CHAVE", 10, nullptr, 0}});
    dtsMunicipio = sourceOf(cdsMunicipio, QStringLiteral("dtsMunicipio"), this);

    // Every supplier but the origin. No Oracle text: the default one serves it.
    qryInscricaoDestino = new TADOIBQuery(this);
    qryInscricaoDestino->setObjectName(QStringLiteral("qryInscricaoDestino"));
    const QStringList destino{QStringLiteral("SELECT CDFORNECED, NRINSJURFORN, NMRAZSOCFORN, IDTPIJURFORN"),
                              QStringLiteral("FROM FORNECEDOR"), QStringLiteral("WHERE CDFORNECED <> :P_CDFORNECED"),
                              QStringLiteral("ORDER BY IDTPIJURFORN, NRINSJURFORN")};
    qryInscricaoDestino->SQL = destino;
    qryInscricaoDestino->SQL_MSSQL = destino;
    qryInscricaoDestino->SQL_IB = destino;
    qryInscricaoDestino->AddParam(QStringLiteral("P_CDFORNECED"));
    addFields(qryInscricaoDestino, kSupplierFields);
    dtsInscricaoDestino = sourceOf(qryInscricaoDestino->Query(), QStringLiteral("dtsInscricaoDestino"), this);

    // Type captions and masked numbers of both supplier lookups, under the export screen's rule.
    TRegistrationDisplaySettings display;
    display.messages = msgPadrao;
    display.captionKeys = TRegistrationCaptionKeys::Export();
    display.captionRule = TTypeCaptionRule::WholeValue;
    display.numberMode = TNumberTextMode::MaskedAlways;
    registrationDisplay_ = std::make_unique<TRegistrationDisplay>(display);
    registrationDisplay_->Attach(cdsInscricaoOrigem);
    registrationDisplay_->Attach(qryInscricaoDestino);
}
