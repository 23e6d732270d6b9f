// The main screen's data sets, data sources and server connection, with their fields,
// dialect texts and parameters.
#include "maintenance/TfrmFornCmpExtra.h"

#include "host/data/TClientDataSet.h"
#include "host/data/TDataSource.h"
#include "host/net/TNetConnection.h"
#include "host/query/TADOIBQuery.h"

namespace {

struct FieldDef {
    const char *name;
    int size;
    const char *label; // nullptr: the field name
    bool visible;
};

// Returns the field so that the caller can add what the definition doesn't hold, such as a mask, a
// width or a handler. The label is read as UTF-8 because captions carry accents; names are plain
// Latin-1.
TField *addQueryField(TADOIBQuery *query, const FieldDef &def)
{
    TField *field = query->AddStringField(QString::fromLatin1(def.name), def.size);
    if (def.label)
        field->setDisplayLabel(QString::fromUtf8(def.label));
    field->setVisible(def.visible);
    field->setOrigin(QString::fromLatin1(def.name));
    return field;
}

// Unlike a query field, a list field gets no origin and has its provider flags set to zero.
TField *addListField(TClientDataSet *list, const FieldDef &def)
{
    TField *field = list->AddField(QString::fromLatin1(def.name), TFieldType::ftString, def.size);
    if (def.label)
        field->setDisplayLabel(QString::fromUtf8(def.label));
    field->setVisible(def.visible);
    field->setProviderFlags(0);
    return field;
}

// The stored texts end with blank lines that carry nothing.
QStringList storedText(const QString &statement)
{
    return {statement, QString(), QString()};
}

} // namespace

// Each object made by these four methods has the form as its parent and is deleted with it, so
// none needs deleting by hand.
void TfrmFornCmpExtra::CreateDataSets()
{
    CreateQueryMunicipio();
    CreateQueryPesqFornecedor();
    CreateSupplierLists();
    CreateConnection();
}

void TfrmFornCmpExtra::CreateQueryMunicipio()
{
    qryMunicipio = new TADOIBQuery(this);
    qryMunicipio->setObjectName(QStringLiteral("qryMunicipio"));
    // Each filter is a pair of parameters: a string of joined keys and a switch that lets every
    // row through when it is 'T'. A row passes if its own joined key occurs anywhere in the
    // string: country 0055 and state SP make 0055SP, which is found in 0055RJ0055SP. This relies
    // on keys of fixed width, since a shorter one could match across the border of two others.
    const QString standard = QStringLiteral(
        "SELECT CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO FROM MUNICIPIO, PARAM(:P_SGESTADO) P_SGESTADO, "
        "PARAM(:P_CDMUNICIPIO) P_CDMUNICIPIO WHERE ((INSTR(P_SGESTADO.PARAM, CDPAIS||SGESTADO) > 0) OR "
        "(:P_TSGESTADO = 'T')) AND ((INSTR(P_CDMUNICIPIO.PARAM, CDPAIS||SGESTADO||CDMUNICIPIO) > 0) OR "
        "(:P_TCDMUNICIPIO = 'T')) ORDER BY CDPAIS, SGESTADO, NMMUNICIPIO");
    qryMunicipio->SQL = storedText(standard);
    qryMunicipio->SQL_IB = storedText(standard);
    // The same filter with the parameters used directly in INSTR, without the PARAM sources of the
    // default text.
    qryMunicipio->SQL_ORACLE = storedText(QStringLiteral(
        "SELECT CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO FROM MUNICIPIO WHERE ((INSTR(:P_SGESTADO, "
        "CDPAIS||SGESTADO) > 0) OR (:P_TSGESTADO = 'T')) AND ((INSTR(:P_CDMUNICIPIO, "
        "CDPAIS||SGESTADO||CDMUNICIPIO) > 0) OR (:P_TCDMUNICIPIO = 'T')) ORDER BY CDPAIS, SGESTADO, "
        "NMMUNICIPIO"));
    // CHARINDEX takes the sought text first and the searched string second, the reverse of INSTR,
    // and keys are joined with + here. A change to the filter has to be made in all three texts.
    qryMunicipio->SQL_MSSQL = storedText(QStringLiteral(
        "SELECT CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO FROM MUNICIPIO WHERE ((CHARINDEX(CDPAIS+SGESTADO, "
        ":P_SGESTADO) > 0) OR (:P_TSGESTADO = 'T')) AND ((CHARINDEX(CDPAIS+SGESTADO+CDMUNICIPIO, "
        ":P_CDMUNICIPIO) > 0) OR (:P_TCDMUNICIPIO = 'T')) ORDER BY CDPAIS, SGESTADO, NMMUNICIPIO"));
    // The names must match the placeholders, and all three dialect texts use the same four.
    qryMunicipio->AddParam(QStringLiteral("P_SGESTADO"));
    qryMunicipio->AddParam(QStringLiteral("P_TSGESTADO"));
    qryMunicipio->AddParam(QStringLiteral("P_CDMUNICIPIO"));
    qryMunicipio->AddParam(QStringLiteral("P_TCDMUNICIPIO"));

    addQueryField(qryMunicipio, {"CDPAIS", 4, "País", true})->setEditMask(QStringLiteral("9999;0; "));
    addQueryField(qryMunicipio, {"SGESTADO", 2, "Estado", true})->setEditMask(QStringLiteral("ll;0; "));
    addQueryField(qryMunicipio, {"CDMUNICIPIO", 4, nullptr, false});
    addQueryField(qryMunicipio, {"NMMUNICIPIO", 30, "Município", true});
    // Runs after the last field is added; a field added below this loop would stay writable.
    for (TField *field : qryMunicipio->Fields())
        field->setReadOnly(true);

    dtsMunicipio = new TDataSource(this);
    dtsMunicipio->setObjectName(QStringLiteral("dtsMunicipio"));
    dtsMunicipio->setDataSet(qryMunicipio->Query());
}

// Finds suppliers by registration number, or lists them all when the switch parameter is 'T'. The
// comparison is exact, so punctuation counts; that is why Vd_CdForn() tries the bare number first
// and then the number as typed.
void TfrmFornCmpExtra::CreateQueryPesqFornecedor()
{
    qryPesqFornecedor = new TADOIBQuery(this);
    qryPesqFornecedor->setObjectName(QStringLiteral("qryPesqFornecedor"));
    // No Oracle text of its own: that dialect runs the default text.
    const QStringList text{QStringLiteral(
        "SELECT IDTPIJURFORN, NRINSJURFORN, NMRAZSOCFORN, NMFANTFORN, CDFORNECED FROM FORNECEDOR WHERE "
        "(NRINSJURFORN = :P_NRINSJURFORN OR :P_TNRINSJURFORN = 'T') ORDER BY NRINSJURFORN")};
    qryPesqFornecedor->SQL = text;
    qryPesqFornecedor->SQL_MSSQL = text;
    qryPesqFornecedor->SQL_IB = text;
    qryPesqFornecedor->AddParam(QStringLiteral("P_NRINSJURFORN"));
    qryPesqFornecedor->AddParam(QStringLiteral("P_TNRINSJURFORN"));

    TField *number = addQueryField(qryPesqFornecedor, {"NRINSJURFORN", 20, "Inscrição", true});
    // The handler receives the text by reference and can replace it, with displayText telling
    // whether it is wanted for showing or for editing.
    number->OnGetText = [this](TField *sender, QString &text, bool displayText) {
        qryPesqFornecedorNRINSJURFORNGetText(sender, text, displayText);
    };
    addQueryField(qryPesqFornecedor, {"IDTPIJURFORN", 1, "Tipo", false})->setDisplayWidth(15);
    addQueryField(qryPesqFornecedor, {"NMRAZSOCFORN", 40, "Razão Social", true});
    addQueryField(qryPesqFornecedor, {"NMFANTFORN", 40, "Nome Fantasia", true});
    addQueryField(qryPesqFornecedor, {"CDFORNECED", 21, "Código do Fornecedor", false});

    dtsPesqForn = new TDataSource(this);
    dtsPesqForn->setObjectName(QStringLiteral("dtsPesqForn"));
    dtsPesqForn->setDataSet(qryPesqFornecedor->Query());
}

// Field sizes equal those of the two queries, for instance 21 for CDFORNECED and 40 for both
// names, because values are copied from there into the new row. Keep them equal when one changes.
// The hidden fields are filled by code: the municipality keys just before posting, the supplier
// code and type while the number is validated.
void TfrmFornCmpExtra::CreateSupplierLists()
{
    cdsFornCmpExtra = new TClientDataSet(this);
    cdsFornCmpExtra->setObjectName(QStringLiteral("cdsFornCmpExtra"));
    addListField(cdsFornCmpExtra, {"CDPAIS", 4, nullptr, false});
    addListField(cdsFornCmpExtra, {"SGESTADO", 2, nullptr, false});
    addListField(cdsFornCmpExtra, {"CDMUNICIPIO", 4, nullptr, false});
    addListField(cdsFornCmpExtra, {"CDFORNECED", 21, nullptr, false});
    addListField(cdsFornCmpExtra, {"IDTPIJURFORN", 1, nullptr, false});
    TField *number = addListField(cdsFornCmpExtra, {"NRINSJURFORN", 20, "Inscrição", true});
    // In insert state a change of number clears the names, code and type. Code that sets the
    // number must therefore do so before it fills those fields, as Vd_CdForn() does.
    number->OnChange = [this](TField *sender) { cdsFornCmpExtraNRINSJURFORNChange(sender); };
    number->OnGetText = [this](TField *sender, QString &text, bool displayText) {
        cdsFornCmpExtraNRINSJURFORNGetText(sender, text, displayText);
    };
    addListField(cdsFornCmpExtra, {"NMRAZSOCFORN", 40, "Razão Social", true});
    addListField(cdsFornCmpExtra, {"NMFANTFORN", 40, "Nome Fantasia", true});

    // Holds the server's answer to the check for an existing entry. Validation only tests whether
    // it is empty, so the supplier code is the one field defined.
    cdsAuxFornCmpExtra = new TClientDataSet(this);
    cdsAuxFornCmpExtra->setObjectName(QStringLiteral("cdsAuxFornCmpExtra"));
    addListField(cdsAuxFornCmpExtra, {"CDFORNECED", 21, nullptr, false});
}

void TfrmFornCmpExtra::CreateConnection()
{
    netFornCmpExtra = new TNetConnection(this);
    netFornCmpExtra->setObjectName(QStringLiteral("netFornCmpExtra"));
    netFornCmpExtra->setServerName(QStringLiteral("Cmp08100.rdmFornCmpExtra"));
    netFornCmpExtra->setThrowException(false);
    // Attached during set-up, before validation or saving makes its first server call through this
    // connection.
    netFornCmpExtra->OnBeforeConnect = [this](TNetConnection *sender) { netFornCmpExtraBeforeConnect(sender); };
}
