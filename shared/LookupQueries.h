#pragma once
// Lookup queries that several screens carry word for word: the state lookup qryEstado and the
// municipality lookup qryMunicipio restricted by a state selection pair (P_SGESTADO, P_TSGESTADO),
// each with its four dialect texts and its fields; and the helpers that declare a query's
// persistent fields and its data source.
#include <QString>
#include <initializer_list>

class QObject;
class TADOIBQuery;
class TDataSource;

struct TLookupFieldDef {
    const char *name;
    const char *label; // nullptr: no label (hidden key)
    int displayWidth;  // 0: none set
    int size;
    bool visible;
};

// Read-only string fields, in order.
void AddLookupFields(TADOIBQuery *query, std::initializer_list<TLookupFieldDef> defs);
// A data source named name over the query, owned by owner.
TDataSource *LookupSourceOf(TADOIBQuery *query, const QString &name, QObject *owner);

// "qryEstado": CDPAIS, SGESTADO and the key CHAVE (hidden).
TADOIBQuery *CreateStateLookupQuery(QObject *owner);
// "qryMunicipio": the municipalities of the states in P_SGESTADO, or all with P_TSGESTADO "T";
// CDPAIS, SGESTADO, CDMUNICIPIO, NMMUNICIPIO and the key CHAVE (hidden), ordered by CDMUNICIPIO.
TADOIBQuery *CreateMunicipalityLookupQuery(QObject *owner);
