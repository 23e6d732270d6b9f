// The report screen's lookup queries: the supplier lookup of its own, and the state and
// municipality lookups it shares with the filter.
#include "report/TfrmRelFornCmpExtra.h"

#include "host/query/TADOIBQuery.h"
#include "shared/LookupQueries.h"

// Builds the query without opening it; RefreshPesqForn does that at the first search. CDFORNECED
// must stay in the select, because the supplier group takes its keys from that column.
void TfrmRelFornCmpExtra::CreateQueryPesqForn()
{
    qryPesqForn = new TADOIBQuery(this);
    qryPesqForn->setObjectName(QStringLiteral("qryPesqForn"));
    // The default text only: it runs on every dialect.
    qryPesqForn->SQL = {QStringLiteral("SELECT"), QStringLiteral("FORNECEDOR.IDTPIJURFORN,"),
                        QStringLiteral("FORNECEDOR.NRINSJURFORN,"), QStringLiteral("FORNECEDOR.NMRAZSOCFORN,"),
                        QStringLiteral("FORNECEDOR.NMFANTFORN,"), QStringLiteral("FORNECEDOR.CDFORNECED"),
                        QStringLiteral("FROM FORNECEDOR"), QStringLiteral("ORDER BY NRINSJURFORN")};
    AddLookupFields(qryPesqForn, {{"IDTPIJURFORN", "Tipo", 12, 1, true},
                                  {"NRINSJURFORN", "Inscrição", 0, 20, true},
                                  {"NMRAZSOCFORN", "Razão Social", 0, 40, true},
                                  {"NMFANTFORN", "Nome Fantasia", 0, 40, true},
                                  {"CDFORNECED", "Código", 0, 21, false}});
    // The fields must already exist when they are looked up by name, so AddLookupFields comes
    // first. Both events pass through this screen's handlers to registrationDisplay_, which has to
    // live as long as the query can show rows.
    qryPesqForn->FieldByName(QStringLiteral("IDTPIJURFORN"))->OnGetText =
        [this](TField *sender, QString &text, bool displayText) { qryPesqFornIDTPIJURFORNGetText(sender, text, displayText); };
    qryPesqForn->FieldByName(QStringLiteral("NRINSJURFORN"))->OnGetText =
        [this](TField *sender, QString &text, bool displayText) { qryPesqFornNRINSJURFORNGetText(sender, text, displayText); };
    dtsPesqForn = LookupSourceOf(qryPesqForn, QStringLiteral("dtsPesqForn"), this);
}

void TfrmRelFornCmpExtra::CreateQueryEstado()
{
    // Left closed here; RefreshEstado opens it when a search needs it.
    qryEstado = CreateStateLookupQuery(this);
    dtsEstado = LookupSourceOf(qryEstado, QStringLiteral("dtsEstado"), this);
}

void TfrmRelFornCmpExtra::CreateQueryMunicipio()
{
    // P_TSGESTADO and P_SGESTADO have to be set before this query is opened, which is why
    // RefreshMunicipio is the place that opens it.
    qryMunicipio = CreateMunicipalityLookupQuery(this);
    dtsMunicipio = LookupSourceOf(qryMunicipio, QStringLiteral("dtsMunicipio"), this);
}
