#pragma once
// A record as a data set holds it. A record whose values are all texts or NULL (what a packet of
// string fields loads) is packed in one block: the values' offsets, then each text with its '\0'.
// About 300 bytes a row of eight texts, against some 520 for a vector of QVariant with a QString
// each. A value read from it is a QString sharing that block, so reading copies no text. Any other
// record, and one written to, keeps its values as they are.
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>
#include <variant>
#include <vector>

class StoredRecord {
public:
    using Values = QVector<QVariant>;

    StoredRecord() = default;
    StoredRecord(Values values) : data_(std::move(values)) {} // NOLINT: a record from its values

    // Packed when every value is NULL (an invalid QVariant) or a non-null QString; else as given.
    static StoredRecord from(Values values);
    // Packed texts (nullopt = NULL), in the given order.
    static StoredRecord fromTexts(const std::vector<std::optional<QString>> &texts);

    int size() const;
    bool isPacked() const { return data_.index() == 1; }
    QVariant value(int index) const; // invalid beyond size()
    // A packed text without building its QVariant; nullopt for NULL. Only for packed records.
    std::optional<QString> text(int index) const;
    // The same as a view of the block (QString::fromRawData: no reference counted), valid while
    // the record lives unchanged; false for NULL. Only for packed records.
    bool viewText(int index, QString &view) const;
    Values values() const;
    void set(int index, const QVariant &value); // unpacks first
    void resize(int size);

private:
    const QString &packed() const { return std::get<1>(data_); }
    const quint32 *meta() const { return reinterpret_cast<const quint32 *>(packed().constData()); }
    Values &unpacked();

    // The values, or the packed block (its first units hold the count and the offsets, not text).
    std::variant<Values, QString> data_;
};
