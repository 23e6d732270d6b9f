/*
 * Searches the cached rows from the front and changes their number only at the end, so an index
 * returned by Find or Add stays valid until that row is removed or the cache is cleared.
 */
#include "maintenance/SupplierCache.h"

int TSupplierCache::Find(const QString &cdPais, const QString &sgEstado, const QString &cdMunicipio) const
{
    for (int i = 0; i < RowCount(); ++i) {
        const Row &row = rows_[size_t(i)];
        if (row.cdPais == cdPais && row.sgEstado == sgEstado && row.cdMunicipio == cdMunicipio)
            return i;
    }
    return -1;
}

int TSupplierCache::Add(const QString &cdPais, const QString &sgEstado, const QString &cdMunicipio)
{
    rows_.push_back(Row{cdPais, sgEstado, cdMunicipio, QVariant()});
    return RowCount() - 1;
}

void TSupplierCache::RemoveLast()
{
    // pop_back on an empty vector is undefined behaviour, hence the test.
    if (!rows_.empty())
        rows_.pop_back();
}
