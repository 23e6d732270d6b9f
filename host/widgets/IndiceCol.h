#pragma once
// Host service: the position, in the grid's column collection, of the column bound to the
// named field (case-insensitive), or -1 when the grid has no such column.
#include <QString>

class TDBGrid;

int IndiceCol(const TDBGrid *grid, const QString &fieldName);
