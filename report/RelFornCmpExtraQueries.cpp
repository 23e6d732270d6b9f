// The report screen's lookup queries, with their dialect texts, parameters and fields.
#include "report/TfrmRelFornCmpExtra.h"

#include "host/data/TDataSource.h"
#include "host/query/TADOIBQuery.h"

namespace {

struct FieldDef {
    const char *name;
    const char *label; // nullptr: no label (hidden key)
    int displayWidth;  // 0: none set
    int size;
    bool visible;
};

void addFields(TADOIBQuery *query, std::initializer_list<FieldDef> defs)
{
    for (const FieldDef &def : defs) {
        TField *field = query->AddStringField(QString::fromLatin1(def.name), def.size);
        if (def.label)
            field->setDisplayLabel(QString::fromUtf8(def.label));
        if (def.displayWidth)
            field->setDisplayWidth(def.displayWidth);
        field->setVisible(def.visible);
        field->setReadOnly(true);
    }
}

TDataSource *sourceOf(TADOIBQuery *query, const QString &name, QObject *owner)
{
    auto *source = new TDataSource(owner);
    source->setObjectName(name);
    source->setDataSet(query->Query());
    return source;
}

} // namespace

void TfrmRelFornCmpExtra::CreateQueryPesqForn()
{
    qryPesqForn = new TADOIBQuery(this);
    qryPesqForn->setObjectName(QStringLiteral("qryPesqForn"));
    // The default text only: it runs on every dialect.
    qryPesqForn->SQL = {QStringLiteral("SELECT"), QStringLiteral("FORNECEDOR.IDTPIJURFORN,"),
                        QStringLiteral("FORNECEDOR.NRINSJURFORN,"), QStringLiteral("FORNECEDOR.NMRAZSOCFORN,"),
                        QStringLiteral("FORNECEDOR.NMFANTFORN,"), QStringLiteral("FORNECEDOR.CDFORNECED"),
                        QStringLiteral("FROM FORNECEDOR"), QStringLiteral("ORDER BY NRINSJURFORN")};
    addFields(qryPesqForn, {{"IDTPIJURFORN", "Tipo", 12, 1, true},
                            {"NRINSJURFORN", "Inscrição", 0, 20, true},
                            {"NMRAZSOCFORN", "Razão Social", 0, 40, true},
                            {"NMFANTFORN", "Nome Fantasia", 0, 40, true},
                            {"CDFORNECED", "Código", 0, 21, false}});
    qryPesqForn->FieldByName(QStringLiteral("IDTPIJURFORN"))->OnGetText =
        [this](TField *sender, QString &text, bool displayText) { qryPesqFornIDTPIJURFORNGetText(sender, text, displayText); };
    qryPesqForn->FieldByName(QStringLiteral("NRINSJURFORN"))->OnGetText =
        [this](TField *sender, QString &text, bool displayText) { qryPesqFornNRINSJURFORNGetText(sender, text, displayText); };
    dtsPesqForn = sourceOf(qryPesqForn, QStringLiteral("dtsPesqForn"), this);
}

void TfrmRelFornCmpExtra::CreateQueryEstado()
{
    qryEstado = new TADOIBQuery(this);
    qryEstado->setObjectName(QStringLiteral("qryEstado"));
    const QStringList text{QStringLiteral("SELECT"), QStringLiteral("CDPAIS,"), QStringLiteral("SGESTADO,"),
                           QStringLiteral("CDPAIS||SGESTADO CHAVE"), QStringLiteral("FROM ESTADO")};
    qryEstado->SQL = text;
    qryEstado->SQL_ORACLE = text;
    qryEstado->SQL_IB = text;
    qryEstado->SQL_MSSQL = {QStringLiteral("SELECT"), QStringLiteral("CDPAIS,"), QStringLiteral("SGESTADO,"),
                            QStringLiteral("CDPAIS+SGESTADO CHAVE"), QStringLiteral("FROM ESTADO")};
    addFields(qryEstado, {{"CDPAIS", "País", 6, 4, true},
                          {"SGESTADO", "Estado", 4, 2, true},
                          {"CHAVE", nullptr, 8, 6, false}});
    dtsEstado = sourceOf(qryEstado, QStringLiteral("dtsEstado"), this);
}

void TfrmRelFornCmpExtra::CreateQueryMunicipio()
{
    qryMunicipio = new TADOIBQuery(this);
    qryMunicipio->setObjectName(QStringLiteral("qryMunicipio"));
    const QStringList columns{QStringLiteral("SELECT"), QStringLiteral("SGESTADO,"), QStringLiteral("CDPAIS,"),
                              QStringLiteral("CDMUNICIPIO,"), QStringLiteral("NMMUNICIPIO,")};
    const QString key = QStringLiteral("CDPAIS||SGESTADO||CDMUNICIPIO CHAVE");
    const QString from = QStringLiteral("FROM MUNICIPIO");
    const QString order = QStringLiteral("ORDER BY CDMUNICIPIO");

    qryMunicipio->SQL = columns + QStringList{
        key, from, QStringLiteral("WHERE (INSTR(:P_SGESTADO, CDPAIS||SGESTADO) > 0) OR (:P_TSGESTADO = 'T')"), order};
    qryMunicipio->SQL_ORACLE = columns + QStringList{
        key, from, QStringLiteral("WHERE ((INSTR(:P_SGESTADO, CDPAIS||SGESTADO) > 0) OR (:P_TSGESTADO = 'T'))"),
        order};
    qryMunicipio->SQL_MSSQL = columns + QStringList{
        QStringLiteral("CDPAIS+SGESTADO+CDMUNICIPIO CHAVE"), from,
        QStringLiteral("WHERE ((CHARINDEX(CDPAIS+SGESTADO, :P_SGESTADO) > 0) OR (:P_TSGESTADO = 'T'))"), order};
    qryMunicipio->SQL_IB = columns + QStringList{
        key, QStringLiteral("FROM"), QStringLiteral("MUNICIPIO,"), QStringLiteral("PARAM(:P_SGESTADO) P_SGESTADO"),
        QStringLiteral("WHERE ((INSTR(P_SGESTADO.PARAM, CDPAIS||SGESTADO) > 0) OR (:P_TSGESTADO = 'T'))"), order};
    qryMunicipio->AddParam(QStringLiteral("P_SGESTADO"));
    qryMunicipio->AddParam(QStringLiteral("P_TSGESTADO"));

    addFields(qryMunicipio, {{"CDPAIS", "País", 6, 4, true},
                             {"SGESTADO", "Estado", 4, 2, true},
                             {"CDMUNICIPIO", "Código", 6, 4, true},
                             {"NMMUNICIPIO", "Nome", 20, 30, true},
                             {"CHAVE", nullptr, 12, 10, false}});
    dtsMunicipio = sourceOf(qryMunicipio, QStringLiteral("dtsMunicipio"), this);
}
