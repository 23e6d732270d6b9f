#pragma once
// The host's lookups, each through the modal-interaction seam (Interaction()), so screens can be
// driven by tests with a scripted implementation.
#include <QString>

class TDataSet;
class TDataSource;

// Multi-choice lookup over the rows of source's data set under title. keyList comes in with the
// keys already chosen and leaves with the key list of the rows chosen on OK ('k1','k2'; empty:
// none); on Cancel it keeps its value. showKeyColumn shows keyField while the lookup runs even
// when the field is hidden. Returns true on OK. Throws std::runtime_error when source has no open
// data set or keyField is not one of its fields.
bool PesquisaLista(TDataSource *source, const QString &keyField, const QString &title, bool showKeyColumn,
                   QString &keyList);

// Single-choice lookup; text is "title|message for an empty list". Returns true when the user chose
// a row, which is then the current row of source's data set. With autoChooseSingleRow a data set of
// one row is chosen without showing the lookup; with showEmptyMessage an empty data set shows the
// message (an information box), otherwise it just returns false.
bool Pesquisar_Plus(TDataSource *source, const QString &text, bool autoChooseSingleRow, bool showEmptyMessage);

// The find dialog over an open data set; it moves the data set's current row to the record found.
// Returns true when a record was found. A closed or empty data set does nothing.
bool Procura(TDataSet *dataSet);
