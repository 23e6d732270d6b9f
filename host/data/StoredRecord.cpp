/*
 * Holds a row of texts in one reference-counted QString block headed by an offset table, or else
 * in a plain vector of QVariant. from and fromTexts build the packed form, and text, viewText and
 * value find a text through two neighbouring offsets. set, and resize to another size, turn a
 * packed record into the vector first, since a block is not edited once built.
 */
#include "host/data/StoredRecord.h"

#include <cstring>
#include <new>

namespace {

// meta[0] = count; meta[1 + i] = first unit of value i, with kNull set for NULL (which takes no
// units); meta[1 + count] = the end. A text ends one unit before the next value's start.
constexpr quint32 kNull = 0x80000000u;

// In char16_t units, two to each quint32: count + 2 entries, so two values take 8 units before the
// first text.
qsizetype metaUnits(qsizetype count) { return 2 * (count + 2); }

template <typename TextAt>
QString pack(qsizetype count, TextAt textAt)
{
    qsizetype units = metaUnits(count);
    for (qsizetype i = 0; i < count; ++i)
        if (const QString *t = textAt(i))
            units += t->size() + 1;
    auto [header, data] = QTypedArrayData<char16_t>::allocate(units);
    if (!header)
        throw std::bad_alloc();
    QString block(QString::DataPointer(header, data, units));
    auto *meta = reinterpret_cast<quint32 *>(data);
    meta[0] = quint32(count);
    qsizetype at = metaUnits(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString *t = textAt(i);
        if (!t) {
            // A NULL still records the current position, because the text before it ends there.
            // For AB and NULL, meta is 2, 8, 11 with kNull, 11, and AB has length 11 - 8 - 1 = 2.
            meta[1 + i] = quint32(at) | kNull;
            continue;
        }
        meta[1 + i] = quint32(at);
        std::memcpy(data + at, t->constData(), size_t(t->size()) * sizeof(char16_t));
        at += t->size();
        data[at++] = u'\0';
    }
    meta[1 + count] = quint32(at);
    return block;
}

} // namespace

StoredRecord StoredRecord::from(Values values)
{
    // A null QString keeps the record unpacked, as packing would give it back as an empty,
    // non-null text.
    for (const QVariant &v : values)
        if (v.isValid() && (v.typeId() != QMetaType::QString || static_cast<const QString *>(v.constData())->isNull()))
            return StoredRecord(std::move(values));
    StoredRecord r;
    r.data_ = pack(values.size(), [&](qsizetype i) -> const QString * {
        const QVariant &v = values[i];
        return v.isValid() ? static_cast<const QString *>(v.constData()) : nullptr;
    });
    return r;
}

StoredRecord StoredRecord::fromTexts(const std::vector<std::optional<QString>> &texts)
{
    StoredRecord r;
    r.data_ = pack(qsizetype(texts.size()), [&](qsizetype i) -> const QString * {
        const std::optional<QString> &t = texts[size_t(i)];
        return t ? &*t : nullptr;
    });
    return r;
}

int StoredRecord::size() const { return isPacked() ? int(meta()[0]) : int(std::get<0>(data_).size()); }

std::optional<QString> StoredRecord::text(int index) const
{
    const quint32 *m = meta();
    const quint32 begin = m[1 + index];
    if (begin & kNull)
        return std::nullopt;
    const quint32 end = m[2 + index] & ~kNull;
    QString::DataPointer &block = const_cast<QString &>(packed()).data_ptr();
    // The QString built below takes over a reference without counting it, so it is counted here;
    // otherwise its destructor would release the block under this record.
    block.d_ptr()->ref();
    return QString(QString::DataPointer(block.d_ptr(), block.data() + begin, qsizetype(end - begin - 1)));
}

bool StoredRecord::viewText(int index, QString &view) const
{
    const quint32 *m = meta();
    const quint32 begin = m[1 + index];
    if (begin & kNull)
        return false;
    const quint32 end = m[2 + index] & ~kNull;
    view = QString::fromRawData(packed().constData() + begin, qsizetype(end - begin - 1));
    return true;
}

QVariant StoredRecord::value(int index) const
{
    if (!isPacked()) {
        const Values &values = std::get<0>(data_);
        return index >= 0 && index < values.size() ? values[index] : QVariant();
    }
    if (index < 0 || index >= size())
        return {};
    std::optional<QString> t = text(index);
    return t ? QVariant(*t) : QVariant();
}

StoredRecord::Values StoredRecord::values() const
{
    if (!isPacked())
        return std::get<0>(data_);
    Values out(size());
    for (int i = 0; i < out.size(); ++i)
        out[i] = value(i);
    return out;
}

StoredRecord::Values &StoredRecord::unpacked()
{
    // The texts taken out still share the old block, which stays allocated while one of them
    // lives.
    if (isPacked())
        data_ = values();
    return std::get<0>(data_);
}

void StoredRecord::set(int index, const QVariant &value)
{
    Values &values = unpacked();
    // A write past the end fills the gap with invalid values, that is NULL.
    if (index >= values.size())
        values.resize(index + 1);
    values[index] = value;
}

void StoredRecord::resize(int size)
{
    if (this->size() != size)
        unpacked().resize(size);
}
