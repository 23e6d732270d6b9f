#pragma once
// A data set loaded from a data packet that keeps a change log (inserted, deleted and
// modified records with their original values) and gives the pending changes back as
// a delta for the application server.
//
// Data assignment replaces the records and the change log at once: the packet is read
// and checked against the declared fields first, so a refused packet leaves the data
// set as it was. A data set without declared fields takes its fields from the packet.
#include <QByteArray>
#include <QVariant>
#include <unordered_map>
#include <unordered_set>

#include "host/data/TDataSet.h"
#include "host/packet/DataPacket.h"

enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *parent = nullptr);

    // The current records with the change log, as an XML packet string (invalid QVariant
    // when inactive). Assigning a packet (QString or QByteArray holding the XML) replaces
    // records and change log and opens the data set; assigning a null QVariant closes it.
    QVariant Data() const;
    void setData(const QVariant &data);
    void setData(const DataPacket &packet);
    DataPacket DataPacketWithLog() const;

    // The pending changes as a delta packet string: inserts, deletes with their original
    // values, modifications as original plus changed columns.
    QVariant Delta() const;
    DataPacket DeltaPacket() const;

    int ChangeCount() const { return int(log_.size()); }
    // Forgets the change log: the current records become the originals.
    void MergeChangeLog();
    // Undoes every pending change: inserted records go, deleted ones come back, edits revert.
    void CancelUpdates();
    bool LogChanges() const { return logChanges_; }
    void setLogChanges(bool logChanges) { logChanges_ = logChanges; }
    TUpdateStatus UpdateStatus() const; // of the current record

    // Opens an empty data set with the declared fields.
    void CreateDataSet();

    // Largest packet accepted by setData.
    qsizetype MaxPacketBytes() const { return maxPacketBytes_; }
    void setMaxPacketBytes(qsizetype bytes) { maxPacketBytes_ = bytes; }

protected:
    void InternalOpen(std::vector<Record> &records) override;
    void InternalOpenStored(std::vector<StoredRecord> &records) override;
    void InternalLoaded() override;
    void InternalClose() override;
    void InternalPost(TBookmark bookmark, bool inserted, const Record &oldValues, const Record &newValues) override;
    void InternalDelete(TBookmark bookmark, const Record &values, bool wasInserted) override;

private:
    enum class ChangeKind { Insert, Delete, Modify };
    struct Change {
        ChangeKind kind;
        TBookmark bookmark;
    };
    // A packet turned into records and a change log, before it replaces the contents.
    struct Load {
        std::vector<PacketField> fields;      // one per data set field
        std::vector<StoredRecord> visible;    // records in order, deleted ones left out
        std::vector<int> visibleState;        // rsUnmodified, rsModified or rsInserted
        std::vector<std::pair<size_t, Record>> visibleOriginal; // (index in visible, original values) of modified records
        std::vector<Record> deleted;          // original values of deleted records
        std::vector<std::pair<bool, int>> baseOrder; // (deleted?, index): loaded records in order
        std::vector<std::pair<bool, int>> changes;   // (deleted?, index) in change order
    };

    // packed: the rows as the reader's sink kept them (packet.rows then hold RowStates only);
    // loading moves the plain ones out.
    Load loadFrom(const DataPacket &packet, std::vector<StoredRecord> *packed = nullptr);
    void setData(const DataPacket &packet, std::vector<StoredRecord> *packed);
    void createFieldsFrom(const DataPacket &packet);
    std::vector<PacketField> packetFields() const;
    std::optional<QString> packetText(int fieldIndex, const QVariant &value) const;
    std::vector<std::optional<QString>> packetValues(const Record &record) const;
    void checkWidths(const Record &values) const;
    void forget(TBookmark bookmark);
    void placeInBase(TBookmark bookmark);
    class RowFinder;
    Record currentValues(RowFinder &rows, TBookmark bookmark) const;
    struct LogPacketPlan;
    class PlannedRows;
    LogPacketPlan planPacketWithLog() const;
    void clearLog();

    std::vector<Change> log_;
    std::unordered_map<TBookmark, Record> originals_; // of modified and deleted records
    std::unordered_set<TBookmark> inserted_;
    std::unordered_set<TBookmark> deleted_;
    std::vector<TBookmark> baseOrder_; // loaded (not inserted) records, deleted ones included
    std::vector<PacketField> fieldsFromPacket_; // descriptions of the loaded packet, per field
    std::optional<Load> pending_;      // consumed by the next open
    bool hasData_ = false;
    bool dynamicFields_ = false;
    bool logChanges_ = true;
    qsizetype maxPacketBytes_ = 64 * 1024 * 1024;
};
