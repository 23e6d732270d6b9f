#pragma once
// Key lists: the chosen keys, each in single quotes, joined by commas ('1058SP','1058RJ').
// Empty means nothing chosen. A key holding a quote or a comma cannot stand in a list.
#include <QString>
#include <QStringList>

// Whether key can be put in a key list (no quote, no comma).
bool IsListableKey(const QString &key);

// The key list of keys, in the order given, each key once.
QString BuildKeyList(const QStringList &keys);

// The keys of a key list, in order. Pieces that are not quoted keys are skipped, so a list
// typed by hand with blanks around the commas still reads.
QStringList ParseKeyList(const QString &keyList);
