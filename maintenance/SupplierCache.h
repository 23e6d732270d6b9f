#pragma once
// The main screen's supplier cache (vaCacheForn): one row per municipality fetched since
// the cache was last emptied, in order of first visit, each with the packet the server
// returned. Keys are compared as exact strings (case and blanks count), by linear scan.
#include <QString>
#include <QVariant>
#include <vector>

class TSupplierCache {
public:
    bool IsEmpty() const { return rows_.empty(); }
    int RowCount() const { return int(rows_.size()); }
    // Empties the whole cache at once.
    void Clear() { rows_.clear(); }

    // Row holding the key, or -1. Country first; state and municipality only when the
    // preceding parts are equal.
    int Find(const QString &cdPais, const QString &sgEstado, const QString &cdMunicipio) const;
    // Appends a row for the key with no packet yet and returns its index.
    int Add(const QString &cdPais, const QString &sgEstado, const QString &cdMunicipio);
    // Drops the row a failed fetch added (always the last one), so the next visit asks again.
    void RemoveLast();

    void SetPacket(int row, const QVariant &packet) { rows_.at(size_t(row)).packet = packet; }
    const QVariant &Packet(int row) const { return rows_.at(size_t(row)).packet; }
    QString CdPais(int row) const { return rows_.at(size_t(row)).cdPais; }
    QString SgEstado(int row) const { return rows_.at(size_t(row)).sgEstado; }
    QString CdMunicipio(int row) const { return rows_.at(size_t(row)).cdMunicipio; }

private:
    struct Row {
        QString cdPais;
        QString sgEstado;
        QString cdMunicipio;
        QVariant packet;
    };
    std::vector<Row> rows_;
};
