/*
 * Builds lookup queries whose SQL is held in one text per database dialect, with the fields
 * declared in code rather than taken from the result. Each creator names the query, fills the four
 * texts, declares parameters where the SQL has them and then adds the fields. The texts of one
 * query must return the same column names, because a single field list serves them all.
 */
#include "shared/LookupQueries.h"

#include "host/data/TDataSource.h"
#include "host/query/TADOIBQuery.h"

// Adds to the fields the query already has, so a second call extends the list. Names are read as
// Latin-1, while labels are read as UTF-8 because they carry accents.
void AddLookupFields(TADOIBQuery *query, std::initializer_list<TLookupFieldDef> defs)
{
    for (const TLookupFieldDef &def : defs) {
        TField *field = query->AddStringField(QString::fromLatin1(def.name), def.size);
        if (def.label)
            field->setDisplayLabel(QString::fromUtf8(def.label));
        if (def.displayWidth)
            field->setDisplayWidth(def.displayWidth);
        field->setVisible(def.visible);
        field->setReadOnly(true);
    }
}

// The source is bound to the data set inside the query, not to the TADOIBQuery itself. The two
// objects may have different owners, so the query has to live as long as the source is in use.
TDataSource *LookupSourceOf(TADOIBQuery *query, const QString &name, QObject *owner)
{
    auto *source = new TDataSource(owner);
    source->setObjectName(name);
    source->setDataSet(query->Query());
    return source;
}

TADOIBQuery *CreateStateLookupQuery(QObject *owner)
{
    auto *query = new TADOIBQuery(owner);
    query->setObjectName(QStringLiteral("qryEstado"));
    // CHAVE joins country and state into one key: "BR" and "SP" give "BRSP". Its declared size 6
    // is the sum of the parts, 4 and 2, so widening a part means widening the key.
    const QStringList text{QStringLiteral("SELECT"), QStringLiteral("CDPAIS,"), QStringLiteral("SGESTADO,"),
                           QStringLiteral("CDPAIS||SGESTADO CHAVE"), QStringLiteral("FROM ESTADO")};
    query->SQL = text;
    query->SQL_ORACLE = text;
    query->SQL_IB = text;
    // SQL Server joins strings with + where the other dialects use ||, hence the separate text.
    query->SQL_MSSQL = {QStringLiteral("SELECT"), QStringLiteral("CDPAIS,"), QStringLiteral("SGESTADO,"),
                        QStringLiteral("CDPAIS+SGESTADO CHAVE"), QStringLiteral("FROM ESTADO")};
    AddLookupFields(query, {{"CDPAIS", "País", 6, 4, true},
                            {"SGESTADO", "Estado", 4, 2, true},
                            {"CHAVE", nullptr, 8, 6, false}});
    return query;
}

TADOIBQuery *CreateMunicipalityLookupQuery(QObject *owner)
{
    auto *query = new TADOIBQuery(owner);
    query->setObjectName(QStringLiteral("qryMunicipio"));
    const QStringList columns{QStringLiteral("SELECT"), QStringLiteral("SGESTADO,"), QStringLiteral("CDPAIS,"),
                              QStringLiteral("CDMUNICIPIO,"), QStringLiteral("NMMUNICIPIO,")};
    // The key extends the state key with the municipality code; its size 10 is 4 + 2 + 4.
    const QString key = QStringLiteral("CDPAIS||SGESTADO||CDMUNICIPIO CHAVE");
    const QString from = QStringLiteral("FROM MUNICIPIO");
    const QString order = QStringLiteral("ORDER BY CDMUNICIPIO");

    // A row passes when its state key occurs anywhere in P_SGESTADO: a text containing "BRSP"
    // admits the municipalities of BR and SP. P_TSGESTADO equal to 'T' admits all rows whatever
    // the list holds.
    query->SQL = columns + QStringList{
        key, from, QStringLiteral("WHERE (INSTR(:P_SGESTADO, CDPAIS||SGESTADO) > 0) OR (:P_TSGESTADO = 'T')"), order};
    query->SQL_ORACLE = columns + QStringList{
        key, from, QStringLiteral("WHERE ((INSTR(:P_SGESTADO, CDPAIS||SGESTADO) > 0) OR (:P_TSGESTADO = 'T'))"),
        order};
    // CHARINDEX takes the sought text first and the searched text second, the reverse of INSTR.
    query->SQL_MSSQL = columns + QStringList{
        QStringLiteral("CDPAIS+SGESTADO+CDMUNICIPIO CHAVE"), from,
        QStringLiteral("WHERE ((CHARINDEX(CDPAIS+SGESTADO, :P_SGESTADO) > 0) OR (:P_TSGESTADO = 'T'))"), order};
    // Here the list comes in through PARAM(...) in the FROM clause, and the condition reads it as
    // the column P_SGESTADO.PARAM instead of using the parameter directly.
    query->SQL_IB = columns + QStringList{
        key, QStringLiteral("FROM"), QStringLiteral("MUNICIPIO,"), QStringLiteral("PARAM(:P_SGESTADO) P_SGESTADO"),
        QStringLiteral("WHERE ((INSTR(P_SGESTADO.PARAM, CDPAIS||SGESTADO) > 0) OR (:P_TSGESTADO = 'T'))"), order};
    // Both names appear in all four texts, so one declaration serves each dialect; a renamed
    // parameter must change in every text.
    query->AddParam(QStringLiteral("P_SGESTADO"));
    query->AddParam(QStringLiteral("P_TSGESTADO"));

    AddLookupFields(query, {{"CDPAIS", "País", 6, 4, true},
                            {"SGESTADO", "Estado", 4, 2, true},
                            {"CDMUNICIPIO", "Código", 6, 4, true},
                            {"NMMUNICIPIO", "Nome", 20, 30, true},
                            {"CHAVE", nullptr, 12, 10, false}});
    return query;
}
