#pragma once
// The read-only lists of the module's dialogs (history, preview): a client data set whose string
// fields are declared in the packet's order, and a grid over it showing the labelled ones.
#include <QString>
#include <initializer_list>

#include "host/widgets/TDBGridOptions.h"

class QObject;
class QWidget;
class TClientDataSet;
class TDataSource;
class TDBGrid;

struct TReadOnlyColumn {
    const char *name;
    int size;
    const char *label; // nullptr: hidden
    int width;         // column width in pixels
};

// The fields, read-only, labelled (or hidden), owned by owner.
TClientDataSet *ReadOnlyDataSet(const QString &name, std::initializer_list<TReadOnlyColumn> columns, QObject *owner);

// A read-only grid over source with a column per labelled field, named and with its accessible name.
TDBGrid *ReadOnlyGrid(QWidget *parent, const QString &name, const QString &accessibleName, TDataSource *source,
                      std::initializer_list<TReadOnlyColumn> columns, TDBGridOptions options);
