/*
 * A null grid gives -1, the same as a missing column.
 */
#include "host/widgets/IndiceCol.h"

#include "host/widgets/TDBGrid.h"

int IndiceCol(const TDBGrid *grid, const QString &fieldName) {
    return grid ? grid->Columns()->IndexOfField(fieldName) : -1;
}
