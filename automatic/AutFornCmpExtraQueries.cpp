// The automatic dialog's lookup queries, with their dialect texts and fields.
#include "automatic/TfrmAutFornCmpExtra.h"

#include "host/data/TDataSource.h"
#include "host/query/TADOIBQuery.h"
#include "shared/TRegistrationDisplay.h"

namespace {

// One row of the field tables below. A row sets up how a column is shown; the SQL text that
// delivers the column is kept separately, so a renamed column has to be changed in both.
struct FieldDef {
    const char *name;
    const char *label; // nullptr: no label (hidden key)
    int displayWidth;  // 0: the size's default
    int size;
    bool visible;
};

// Adds the fields in table order. A null label or a zero width skips its setter, so the field
// keeps its own default. Labels are read as UTF-8 because they carry accents, as in "Razão
// Social", while column names are plain ASCII.
void addFields(TADOIBQuery *query, std::initializer_list<FieldDef> defs)
{
    for (const FieldDef &def : defs) {
        TField *field = query->AddStringField(QString::fromLatin1(def.name), def.size);
        if (def.label)
            field->setDisplayLabel(QString::fromUtf8(def.label));
        if (def.displayWidth > 0)
            field->setDisplayWidth(def.displayWidth);
        field->setVisible(def.visible);
        // The lookups are for choosing only, so no column can be edited.
        field->setReadOnly(true);
    }
}

// Wraps the query's inner data set, which is what the source needs, rather than the query object
// itself.
TDataSource *sourceOf(TADOIBQuery *query, const QString &name, QObject *owner)
{
    auto *source = new TDataSource(owner);
    source->setObjectName(name);
    source->setDataSet(query->Query());
    return source;
}

} // namespace

// Has to run before CreateGroups, which copies the dtsMunicipio pointer into the group's settings
// and would otherwise copy a null.
void TfrmAutFornCmpExtra::CreateQueryMunicipio()
{
    qryMunicipio = new TADOIBQuery(this);
    qryMunicipio->setObjectName(QStringLiteral("qryMunicipio"));
    // These lines are common to all texts; just the two columns in front of them differ in order.
    // CHAVE joins country, state and municipality into the single key the group collects, for
    // example "1058", "SP" and "7107" into "1058SP7107".
    const QStringList tail{QStringLiteral("CDMUNICIPIO,"), QStringLiteral("NMMUNICIPIO,"),
                           QStringLiteral("CDPAIS||SGESTADO||CDMUNICIPIO CHAVE"), QStringLiteral("FROM MUNICIPIO"),
                           QStringLiteral("ORDER BY CDPAIS, SGESTADO, CDMUNICIPIO")};
    qryMunicipio->SQL = QStringList{QStringLiteral("SELECT"), QStringLiteral("SGESTADO,"), QStringLiteral("CDPAIS,")}
                        + tail;
    const QStringList oracle = QStringList{QStringLiteral("SELECT"), QStringLiteral("CDPAIS,"),
                                           QStringLiteral("SGESTADO,")}
                               + tail;
    qryMunicipio->SQL_ORACLE = oracle;
    qryMunicipio->SQL_IB = oracle;
    QStringList mssql = oracle;
    // Index 5 is the CHAVE line: SELECT, CDPAIS and SGESTADO take 0 to 2, then the tail adds
    // CDMUNICIPIO at 3, NMMUNICIPIO at 4 and the key at 5. A line added before it shifts the
    // index. SQL Server joins strings with + here, and the write changes only this copy of the
    // list.
    mssql[5] = QStringLiteral("CDPAIS+SGESTADO+CDMUNICIPIO CHAVE");
    qryMunicipio->SQL_MSSQL = mssql;

    // CHAVE is hidden but must be present, since the municipality group reads its keys from it.
    // Its size 10 is the sum of its parts, 4 + 2 + 4.
    addFields(qryMunicipio, {{"CDPAIS", "País", 6, 4, true},
                             {"SGESTADO", "Estado", 4, 2, true},
                             {"CDMUNICIPIO", "Código", 6, 4, true},
                             {"NMMUNICIPIO", "Nome", 20, 30, true},
                             {"CHAVE", nullptr, 12, 10, false}});
    dtsMunicipio = sourceOf(qryMunicipio, QStringLiteral("dtsMunicipio"), this);
}

void TfrmAutFornCmpExtra::CreateQueryPesqForn()
{
    qryPesqForn = new TADOIBQuery(this);
    qryPesqForn->setObjectName(QStringLiteral("qryPesqForn"));
    // Only the default text: every dialect runs it.
    qryPesqForn->SQL = {QStringLiteral("SELECT"),
                        QStringLiteral("FORNECEDOR.IDTPIJURFORN,"),
                        QStringLiteral("FORNECEDOR.NRINSJURFORN,"),
                        QStringLiteral("FORNECEDOR.NMRAZSOCFORN,"),
                        QStringLiteral("FORNECEDOR.NMFANTFORN,"),
                        QStringLiteral("FORNECEDOR.CDFORNECED"),
                        QStringLiteral("FROM"),
                        QStringLiteral("FORNECEDOR"),
                        QStringLiteral("ORDER BY"),
                        QStringLiteral("NRINSJURFORN")};
    // CDFORNECED is not shown, yet it is the key field of the supplier group. These fields must
    // exist before the FieldByName calls below look two of them up.
    addFields(qryPesqForn, {{"IDTPIJURFORN", "Tipo", 12, 1, true},
                            {"NRINSJURFORN", "Inscrição", 0, 20, true},
                            {"NMRAZSOCFORN", "Razão Social", 0, 40, true},
                            {"NMFANTFORN", "Nome Fantasia", 0, 40, true},
                            {"CDFORNECED", "Código", 0, 21, false}});

    TRegistrationDisplaySettings settings;
    settings.messages = msgPadrao;
    settings.captionKeys = TRegistrationCaptionKeys::Pesq();
    settings.captionRule = TTypeCaptionRule::FirstLetter;
    settings.numberMode = TNumberTextMode::MaskedAlways;
    // Created before the two handlers are attached, because both use it without a null check.
    registrationDisplay_ = std::make_unique<TRegistrationDisplay>(settings);
    qryPesqForn->FieldByName(QStringLiteral("IDTPIJURFORN"))->OnGetText =
        [this](TField *sender, QString &text, bool displayText) {
            qryPesqFornIDTPIJURFORNGetText(sender, text, displayText);
        };
    qryPesqForn->FieldByName(QStringLiteral("NRINSJURFORN"))->OnGetText =
        [this](TField *sender, QString &text, bool displayText) {
            qryPesqFornNRINSJURFORNGetText(sender, text, displayText);
        };
    // CreateGroups hands this source to the supplier group, so this method too must come first in
    // the constructor.
    dtsPesqForn = sourceOf(qryPesqForn, QStringLiteral("dtsPesqForn"), this);
}
