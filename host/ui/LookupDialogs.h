#pragma once
// The host's lookup dialogs behind ModalInteraction::chooseMany, chooseOne and find.
#include <QString>

class QWidget;
class TDataSet;
class TDataSource;

// Multi-choice lookup over source's rows; on OK keyList receives the chosen keys of keyField
// ('k1','k2'); on Cancel it is left as it was. Returns true on OK.
bool RunListLookupDialog(QWidget *parent, TDataSource *source, const QString &keyField, const QString &title,
                         QString &keyList);
// Single-choice lookup; on OK the chosen row is the current row of source's data set.
bool RunSingleLookupDialog(QWidget *parent, TDataSource *source, const QString &title);
// Find dialog over an open data set; on success the found record is the current row.
bool RunFindDialog(QWidget *parent, TDataSet *dataSet, const QString &title);
