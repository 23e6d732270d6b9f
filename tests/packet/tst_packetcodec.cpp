// The packet codec: round trips, the writer's exact form, every peer sample, deltas,
// encodings and hostile input.
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include "host/packet/PacketChanges.h"
#include "host/packet/PacketCodec.h"
#include "host/packet/PacketScanner.h"
#include <QDir>
#include <optional>
#include <string>
#include <string_view>

using Value = std::optional<QString>;
// QTest keeps the cells of a data table by meta-type, so this declaration is needed before Value
// can be a column type in roundTrip_data.
Q_DECLARE_METATYPE(Value)

namespace {

// Runs parallel to kSupplierWidths and to the values of supplierRow: position 3 is the supplier
// code, 6 the company name and 7 the trade name. Tests address the columns by these numbers, so
// the three lists must change together.
const char *const kSupplierFields[] = {"CDPAIS", "SGESTADO", "CDMUNICIPIO", "CDFORNECED",
                                       "IDTPIJURFORN", "NRINSJURFORN", "NMRAZSOCFORN", "NMFANTFORN"};
const int kSupplierWidths[] = {4, 2, 4, 21, 1, 20, 40, 40};

PacketField field(const QString &name, PacketFieldType type, int width)
{
    PacketField f;
    f.name = name;
    f.type = type;
    f.width = width;
    return f;
}

// A packet with the eight supplier columns and no rows. The type is left at its default, which the
// writer puts out as "string".
DataPacket supplierPacket()
{
    DataPacket p;
    for (int i = 0; i < 8; ++i) {
        PacketField f;
        f.name = QLatin1String(kSupplierFields[i]);
        f.width = kSupplierWidths[i];
        p.fields.push_back(f);
    }
    return p;
}

// One value for each of the eight supplier fields, in their order. Only the code (3) and the trade
// name (7) vary; the trade name may be NULL.
std::vector<Value> supplierRow(const QString &code, const Value &trade)
{
    return {QStringLiteral("1058"), QStringLiteral("SP"), QStringLiteral("7107"), code, QStringLiteral("J"),
            QStringLiteral("12345678000195"), QStringLiteral("Comércio de Peças São Paulo Ltda"), trade};
}

// A missing file ends the whole run. Returning no bytes would look like an empty packet and show
// up as a confusing reader error in some later check.
QByteArray sample(const QString &name)
{
    QFile f(QStringLiteral(PEER_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    return f.readAll();
}

// Keeps NULL and the empty string apart: <null> against a pair of quotes. Quotes inside the value
// are not escaped, so the expected texts contain them as they are.
QString show(const Value &v) { return v ? QLatin1Char('"') + *v + QLatin1Char('"') : QStringLiteral("<null>"); }

// The form is the RowState in brackets and then the values, for example [4] "y" <null>. Comparing
// this text compares state and values at once and makes a failure readable.
QString rowText(const PacketRow &row)
{
    QStringList parts;
    for (const Value &v : row.values)
        parts << show(v);
    return QStringLiteral("[%1] ").arg(row.rowState) + parts.join(u' ');
}

// Gives the kind, the row's values and then one " | colN=" part for each changed column. The kind
// is used as an index into the name list, so the names must stay in the order of the enum.
QString changeText(const PacketChange &c)
{
    static const char *kinds[] = {"insert", "delete", "modify"};
    QStringList parts;
    for (const Value &v : c.values)
        parts << show(v);
    QString s = QLatin1String(kinds[c.kind]) + QLatin1Char(' ') + parts.join(u' ');
    // There are two levels of optional here: an empty outer one means the column did not change,
    // while an inner NULL means it changed to NULL and prints as col7=<null>.
    for (size_t i = 0; i < c.changed.size(); ++i)
        if (c.changed[i])
            s += QStringLiteral(" | col%1=").arg(i) + show(*c.changed[i]);
    return s;
}

// Reads, expecting a PacketError whose message contains the given text.
QString readError(const QByteArray &bytes, const PacketReadOptions &options = {})
{
    try {
        readPacket(bytes, options);
    } catch (const PacketError &e) {
        return e.message();
    }
    // A fixed text in place of a message, so a test that expects an error fails by showing that
    // none was raised.
    return QStringLiteral("<no error>");
}

// The counterpart of readError for the writer. The bytes are dropped, since just the refusal and
// its wording matter.
QString writeError(const DataPacket &p)
{
    try {
        writePacket(p);
    } catch (const PacketError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A small document with string fields A and B of width 5, into which a test puts more fields, a
// PARAMS element or rows. It declares no encoding, and the parts are joined as raw bytes, so a
// test can also pass bytes that are not UTF-8.
QByteArray twoFieldDoc(const QByteArray &fieldsExtra, const QByteArray &params, const QByteArray &rows)
{
    return "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
           "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"5\"/><FIELD attrname=\"B\" fieldtype=\"string\" WIDTH=\"5\"/>"
           + fieldsExtra + "</FIELDS>" + params + "</METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}


// Truncations, byte flips and splices of real packets, always the same ones.
QList<QByteArray> mutatedDocuments()
{
    QList<QByteArray> seeds;
    for (const char *f : {"sample_packet.xml", "fpc_combos.xml", "classic_delta.xml", "enc_cp1252_nodecl.xml",
                          "probes/types_probe.xml", "probes/origbefore_partial.xml"})
        seeds << sample(QLatin1String(f));
    // The fixed seed makes each run produce the same documents, so a failure can be repeated, and
    // the two tests that use them work on the same set.
    QRandomGenerator rng(20240315);
    QList<QByteArray> docs;
    for (int i = 0; i < 4000; ++i) {
        QByteArray doc = seeds[int(rng.bounded(seeds.size()))];
        const int edits = 1 + int(rng.bounded(4));
        // A cut at position 0 leaves nothing to edit, and a random position cannot be drawn from
        // an empty document, so the loop also ends there.
        for (int e = 0; e < edits && !doc.isEmpty(); ++e) {
            const int at = int(rng.bounded(doc.size()));
            // One of four edits: cut the document at the position, overwrite one byte, insert one
            // of the eight characters that matter to XML markup, or copy in up to 40 bytes from
            // elsewhere in the same document.
            switch (rng.bounded(4)) {
            case 0: doc.truncate(at); break;
            case 1: doc[at] = char(rng.bounded(256)); break;
            case 2: doc.insert(at, "\"<&#0;>'"[rng.bounded(8)]); break;
            case 3: doc.insert(at, doc.mid(int(rng.bounded(doc.size())), 40)); break;
            }
        }
        docs << doc;
    }
    return docs;
}

// Everything a read gives, or its error message.
QString readOutcome(const QByteArray &bytes, bool scanRows)
{
    PacketReadOptions options;
    // The switch between the two ways to read rows. Nothing else differs between two calls on the
    // same bytes, so a difference in the result comes from the row reader.
    options.scanRows = scanRows;
    DataPacket p;
    try {
        p = readPacket(bytes, options);
    } catch (const PacketError &e) {
        return QStringLiteral("error: ") + e.message();
    }
    QStringList out;
    // The roundtrip flag is part of the text, as R or -, so two parameters that differ in nothing
    // else still compare as different.
    auto params = [](const std::vector<PacketParam> &list) {
        QStringList s;
        for (const PacketParam &pp : list)
            s << pp.name + u'=' + pp.value + u':' + pp.type + (pp.roundtrip ? u'R' : u'-');
        return s.join(u',');
    };
    // The comparison of the two readers sees just what is printed here. A member added to the
    // packet types has to be printed too, or the readers could disagree on it unnoticed.
    for (const PacketField &f : p.fields)
        out << QStringLiteral("field %1 %2 %3 %4 %5 %6 %7%8%9%10 %11 %12")
                   .arg(f.name, f.fieldName, packetFieldTypeName(f.type)).arg(f.width).arg(f.decimals).arg(f.subtype)
                   .arg(int(f.required)).arg(int(f.readOnly)).arg(int(f.hidden)).arg(int(f.linkField))
                   .arg(f.providerFlags ? QString::number(*f.providerFlags) : QStringLiteral("-"), params(f.params));
    for (const PacketRow &r : p.rows)
        out << rowText(r) + QStringLiteral(" orig=%1").arg(r.originalIndex);
    for (const ChangeLogEntry &e : p.changeLog)
        out << QStringLiteral("log %1 %2 %3").arg(e.current).arg(e.original).arg(e.kind);
    // A packet without a language id prints -1, which keeps it distinct from one that has the id
    // 0.
    out << QStringLiteral("delta=%1 lcid=%2").arg(int(p.isDelta)).arg(p.lcid ? *p.lcid : -1);
    for (const auto &[name, value] : p.paramAttributes)
        out << QStringLiteral("param %1=%2").arg(name, value);
    out << params(p.params);
    return out.join(u'\n');
}

// Whether the row scanner (not the DOM) reads the whole rows section of a document.
bool rowsScanned(const QByteArray &utf8)
{
    // The section comes back as offsets into the bytes. Without one the scanner has nothing to
    // work on, so the document counts as not scanned.
    const auto section = packetscan::findRowSection(utf8.constData(), size_t(utf8.size()));
    if (!section)
        return false;
    packetscan::RowScanner scanner(utf8.constData() + section->begin, utf8.constData() + section->end,
                                   utf8.constData() + utf8.size());
    std::vector<packetscan::RowAttribute> attributes;
    // The rows themselves are not needed. next() returns false at the end and also when the
    // scanner gives up, so failed() has to be asked afterwards.
    while (scanner.next(attributes)) {
    }
    return !scanner.failed();
}

// A random attribute value: plain text, accents, references of every kind, white space
// the parser turns into spaces, and now and then something the scanner leaves to the DOM.
QByteArray randomValue(QRandomGenerator &rng, char quote)
{
    // The order matters: the first 24 pieces, up to the single apostrophe, are the usual ones, and
    // the ten after them are mostly forms that are unusual or malformed. A new usual piece must go
    // into the first part, and the 24 below must grow with it.
    static const char *const pieces[] = {
        "a", "Z", "9", " ", "Peças", "São", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "&amp;", "&lt;", "&gt;", "&quot;",
        "&apos;", "&#227;", "&#x41;", "&#xe3;", "&#128512;", "&#x1F600;", "&#0065;", "\t", "\n", "\r\n", "\r",
        "'", ">", "&bogus;", "&#0;", "&#xD800;", "&#X41;", "&", "<", "&#;", "\xC3", "&#1114112;"};
    QByteArray v;
    const int n = int(rng.bounded(6));
    for (int i = 0; i < n; ++i) {
        // In 92 of 100 draws the piece comes from the first 24, otherwise from the whole list. One
        // of the last ten is thus picked in about 8% x 10/34, or 2.4%, of draws, which leaves most
        // values plain enough for the scanner.
        const int k = int(rng.bounded(100)) < 92 ? int(rng.bounded(24)) : int(rng.bounded(int(std::size(pieces))));
        QByteArray piece(pieces[k]);
        // A piece that holds the enclosing quote would end the attribute early, so it is replaced
        // by the matching reference. In single quotes, for instance, a plain apostrophe becomes
        // &apos;.
        if (piece.contains(quote))
            piece = quote == '"' ? "&quot;" : "&apos;";
        v += piece;
    }
    return v;
}

// A random packet written by hand: fields of several types and widths, rows with attributes in
// any order, absent, empty, repeated or undeclared, RowStates and change logs, varied spacing
// and quotes, and now and then a comment, text, CDATA or another element among the rows.
QByteArray randomPacket(QRandomGenerator &rng)
{
    static const char *const types[] = {"string", "string", "string.uni", "i4", "r8", "boolean"};
    static const char *const spaces[] = {" ", "  ", "\n  ", "\t", "\r\n"};
    auto space = [&] { return QByteArray(spaces[rng.bounded(int(std::size(spaces)))]); };
    // Between one and five fields are declared.
    const int fieldCount = 1 + int(rng.bounded(5));
    // Attribute names: mostly F0, F1, ...; now and then one that is another's prefix, a long one,
    // or one no plain name can be (white space, '=', accents), as the rows write them.
    static const char *const oddNames[] = {"F", "F1x", "Fornecedor_Razao.Social-1", "F 1", "F=1", "Fé", "RowState"};
    // Two more names than declared fields are made. The last two never appear in FIELDS, so a row
    // that uses them carries an attribute unknown to the packet.
    std::vector<QByteArray> names;
    for (int f = 0; f < fieldCount + 2; ++f)
        names.push_back(rng.bounded(12) ? "F" + QByteArray::number(f) : QByteArray(oddNames[rng.bounded(int(std::size(oddNames)))]));
    // One document in three has no XML declaration, so the reader has to settle the encoding from
    // the bytes.
    QByteArray doc = rng.bounded(3) ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" : "";
    doc += "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (int f = 0; f < fieldCount; ++f)
        doc += "<FIELD attrname=\"" + names[size_t(f)] + "\" fieldtype=\"" + types[rng.bounded(int(std::size(types)))]
               + "\" WIDTH=\"" + QByteArray::number(rng.bounded(12)) + "\"/>" + (rng.bounded(2) ? space() : "");
    doc += "</FIELDS>";
    // The log claims that row 1 was inserted, whatever the rows turn out to be. It will often
    // contradict them; then both readers have to refuse the packet with the same message.
    if (rng.bounded(4) == 0)
        doc += "<PARAMS CHANGE_LOG=\"1 0 4\"/>";
    doc += "</METADATA>" + space() + "<ROWDATA>";
    const int rowCount = int(rng.bounded(8));
    for (int r = 0; r < rowCount; ++r) {
        // Kept rare, since each of these can make the scanner hand over to the DOM or make the
        // whole packet invalid.
        if (rng.bounded(30) == 0) {
            static const char *const odd[] = {"<!-- c -->", "text", "<![CDATA[x]]>", "<?pi x?>", "<ROWX F0=\"1\"/>",
                                              "<ROW F0=\"1\"></ROW>", "<ROW F0=\"1\"F1=\"2\"/>", "<ROW F0 = \"1\"/>"};
            doc += odd[rng.bounded(int(std::size(odd)))];
        }
        doc += "<ROW";
        std::vector<int> order;
        // Each field is left out of one row in five, which gives the NULL columns.
        for (int f = 0; f < fieldCount; ++f)
            if (rng.bounded(5))
                order.push_back(f);
        // The index can reach past the declared fields into the two spare names, or name a field
        // that is already in the row, which gives a repeated attribute.
        if (rng.bounded(6) == 0)
            order.push_back(int(rng.bounded(fieldCount + 2))); // repeated or undeclared
        // The shuffle is seeded from the same generator, so the order of the attributes is
        // repeatable along with the rest of the document.
        std::shuffle(order.begin(), order.end(), std::mt19937(rng.generate()));
        if (rng.bounded(4) == 0) {
            // Among the defined states are one padded with spaces and some that badInput shows to
            // be refused, such as 3 and x. The error text must then also match between the
            // readers.
            static const char *const states[] = {"0", "4", "2", "64", "1", "8", " 4 ", "3", "x", ""};
            order.insert(order.begin() + rng.bounded(int(order.size()) + 1), -1);
            doc += space() + "RowState=\"" + states[rng.bounded(int(std::size(states)))] + "\"";
            order.erase(std::find(order.begin(), order.end(), -1));
        }
        for (int f : order) {
            const char quote = rng.bounded(8) ? '"' : '\'';
            doc += space() + names[size_t(f)] + (rng.bounded(10) ? "=" : " = ") + quote
                   + randomValue(rng, quote) + quote;
        }
        doc += rng.bounded(5) ? "/>" : " />";
        if (rng.bounded(2))
            doc += space();
    }
    doc += "</ROWDATA></DATAPACKET>";
    // The comment can land anywhere, even within a tag or a value, where it is no longer a comment
    // but broken markup or plain text.
    if (rng.bounded(10) == 0)
        doc.insert(int(rng.bounded(doc.size())), "<!-- x -->");
    return doc;
}

} // namespace

class TestPacketCodec : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void writerForm();
    void stringUniUsesReferences();
    void widthCountsCharacters();
    void readValuesAreIndependentStrings();
    void peerSamples_data();
    void peerSamples();
    void encodingsGiveSameRows();
    void attributeEscapesOnRead();
    void classicDeltaChanges();
    void fpcChangeLogPackets();
    void deltaRoundTrip();
    void writerRefuses_data();
    void writerRefuses();
    void textRowsWriteTheSameDocument_data();
    void textRowsWriteTheSameDocument();
    void badInput_data();
    void badInput();
    void sizeLimit();
    void mutatedInputNeverCrashes();
    void rowScannerMatchesDom();
};

// The values are chosen for what a careless writer would lose: the difference between NULL and "",
// line breaks and tabs, outer and double spaces, and characters that need two units in UTF-16.
void TestPacketCodec::roundTrip_data()
{
    QTest::addColumn<Value>("value");
    QTest::newRow("null") << Value();
    QTest::newRow("empty") << Value(QString(""));
    QTest::newRow("every escaped character") << Value(QStringLiteral("<a>&\"b\"'c'\r\n\t\\ z"));
    QTest::newRow("40 accented characters") << Value(QStringLiteral("Distribuidora Médica Irmãos Gonçalves SA"));
    QTest::newRow("spaces kept") << Value(QStringLiteral("  a  b  "));
    // The value itself looks like references. Each & has to be written as &amp;, or the reader
    // would turn the text "&#65;" into "A".
    QTest::newRow("entity-like text") << Value(QStringLiteral("&amp; &#65; &lt;"));
    QTest::newRow("outside the BMP") << Value(QStringLiteral("Z\U0001F600"));
    QTest::newRow("windows-1252 letters") << Value(QStringLiteral("€ “aspas” – Œ"));
}

void TestPacketCodec::roundTrip()
{
    QFETCH(Value, value);
    DataPacket p = supplierPacket();
    p.rows.push_back({rsUnmodified, supplierRow(QStringLiteral("000000000000000000017"), value), -1});
    // A second row with an empty string follows the tested value, to show that the value does not
    // disturb the row after it.
    p.rows.push_back({rsUnmodified, supplierRow(QStringLiteral("000000000000000000042"), Value(QString(""))), -1});
    const QByteArray xml = writePacket(p);
    // XML turns raw line breaks and tabs in attributes into spaces, so they have to leave the
    // writer as references. One raw break anywhere in the output would mean a value that changes
    // on reading.
    QVERIFY(!xml.contains('\n') && !xml.contains('\r') && !xml.contains('\t'));
    const DataPacket back = readPacket(xml);
    QCOMPARE(back.rows.size(), size_t(2));
    QCOMPARE(show(back.rows[0].values[7]), show(value));
    QCOMPARE(rowText(back.rows[1]), rowText(p.rows[1]));
    // Writing what was read must give the same bytes, which also covers what the row comparisons
    // above leave out, such as widths and field order.
    QCOMPARE(writePacket(back), xml);
}

// Checks the bytes themselves and not just that they read back, so a change of quoting, reference
// style or attribute order within FIELD fails here even if the reader would accept it.
void TestPacketCodec::writerForm()
{
    DataPacket p = supplierPacket();
    p.lcid = 1046;
    auto values = supplierRow(QStringLiteral("1"), QStringLiteral("Peças São"));
    // The three assignments give one row with a NULL, an empty string and a value holding each
    // character that the writer escapes, so the checks below can look for all three forms in one
    // document.
    values[4].reset();
    values[5] = QString("");
    values[6] = QStringLiteral("a<b>&\"'\r\n\t\\");
    p.rows.push_back({rsUnmodified, values, -1});
    const QByteArray xml = writePacket(p);
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    QVERIFY(xml.contains("<FIELD attrname=\"NMRAZSOCFORN\" fieldtype=\"string\" WIDTH=\"40\"/>"));
    QVERIFY(xml.contains("<PARAMS LCID=\"1046\"/>"));
    QVERIFY(xml.contains(" NMRAZSOCFORN=\"a&lt;b&gt;&amp;&quot;&apos;&#013;&#010;&#009;&#092;\""));
    QVERIFY(xml.contains(" NRINSJURFORN=\"\""));  // "" is an empty attribute
    QVERIFY(!xml.contains("IDTPIJURFORN=\"")); // NULL is no attribute
    QVERIFY(xml.contains(QStringLiteral("Peças São").toUtf8()));
    // Attributes are delimited by double quotes and an apostrophe in a value becomes a reference,
    // so the character has no place left in the output.
    QVERIFY(!xml.contains('\''));
}

void TestPacketCodec::stringUniUsesReferences()
{
    DataPacket p;
    p.fields.push_back(field(QStringLiteral("U"), PacketFieldType::StringUni, 20));
    p.rows.push_back({0, {QStringLiteral("São €")}, -1});
    const QByteArray xml = writePacket(p);
    // In a field of this type characters beyond ASCII are written as decimal references (227 for
    // ã, 8364 for €), whereas the plain string fields of writerForm carry them as UTF-8.
    QVERIFY(xml.contains("U=\"S&#227;o &#8364;\""));
    QCOMPARE(*readPacket(xml).rows[0].values[0], QStringLiteral("São €"));
}

void TestPacketCodec::widthCountsCharacters()
{
    DataPacket p = supplierPacket();
    auto values = supplierRow(QStringLiteral("1"), QStringLiteral("Distribuidora Médica Irmãos Gonçalves SA"));
    p.rows.push_back({0, values, -1});
    QVERIFY(writePacket(p).size() > 0); // 40 characters in 43 UTF-8 bytes fit WIDTH 40

    // The full stop makes it 41 characters, one over the width. The message counts rows from 1.
    values[7] = QStringLiteral("Distribuidora Médica Irmãos Gonçalves SA.");
    p.rows[0].values = values;
    QCOMPARE(writeError(p), QStringLiteral("O valor do campo NMFANTFORN na linha 1 tem 41 caracteres; o máximo é 40."));

    // 39 letters and one character outside the BMP are 41 UTF-16 units but 40 characters. Using
    // QString::size() for the check would refuse this value.
    values[7] = QString(39, u'A') + QStringLiteral("\U0001F600"); // a pair of UTF-16 units is one character
    p.rows[0].values = values;
    QCOMPARE(*readPacket(writePacket(p)).rows[0].values[7], *values[7]);

    // The reader applies the same limit as the writer and reports it in the same words.
    const QString msg = readError(sample(QStringLiteral("probes/width_probe.xml")));
    QCOMPARE(msg, QStringLiteral("O valor do campo NOME na linha 2 tem 45 caracteres; o máximo é 40."));
}

// The reader lets the strings of consecutive rows share storage: each value must still behave as
// a string of its own (outlive the packet, stay terminated, change without touching the others).
void TestPacketCodec::readValuesAreIndependentStrings()
{
    DataPacket p = supplierPacket();
    p.fields[6].width = 0;
    p.rows.push_back({0, {QStringLiteral("1058"), QStringLiteral("SP"), QString(""), QStringLiteral("00017"),
                          std::nullopt, QStringLiteral("Z\U0001F600"), QStringLiteral("Peças São Paulo"),
                          QStringLiteral("Conceição & <Cia>")}, -1});
    p.rows.push_back({0, supplierRow(QStringLiteral("00018"), QStringLiteral("Próxima")), -1});
    DataPacket read = readPacket(writePacket(p));
    // Copying a QString copies a reference to its data, not the text, so these vectors still use
    // the reader's storage when the packet is replaced below.
    std::vector<Value> values = read.rows[0].values;
    std::vector<Value> nextRow = read.rows[1].values;
    read = DataPacket(); // the packet is gone
    QCOMPARE(rowText({0, values, -1}), rowText(p.rows[0]));
    // Code that takes utf16() expects a zero after the last character. With shared storage the
    // next value could stand there instead.
    for (const Value &v : values)
        if (v)
            QCOMPARE(v->utf16()[v->size()], u'\0');

    // Grows one value well past its own length. If it were extended in place, it would run over
    // its neighbours, which is why the values before and after it are compared next.
    values[1]->append(QStringLiteral("-extra-text-longer-than-the-row"));
    (*values[3])[0] = u'9';
    QCOMPARE(*values[0], QStringLiteral("1058"));
    QCOMPARE(*values[2], QString(""));
    QCOMPARE(*values[6], QStringLiteral("Peças São Paulo"));
    QCOMPARE(*values[7], QStringLiteral("Conceição & <Cia>"));
    QCOMPARE(rowText({0, nextRow, -1}), rowText(p.rows[1]));

    QString last = *values[6]; // the last holder of the shared storage may grow in place
    // Letting go of the other strings makes this one the last user of the storage, the case in
    // which QString may change its data without copying it first.
    values.clear();
    nextRow.clear();
    last.append(QString(200, u'x'));
    last.prepend(QStringLiteral("> "));
    QCOMPARE(last, QStringLiteral("> Peças São Paulo") + QString(200, u'x'));
}

// A row count of -1 marks a sample that must be refused, and the last column then holds the
// expected message in place of the last row.
void TestPacketCodec::peerSamples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("lastRow"); // rowText of the last row, or the expected error
    // The same last row is expected from seven files that differ in encoding and form, so it is
    // written once. Later entries derive theirs from it by replacing a part.
    const QString r3 = QStringLiteral("[0] \"1058\" \"SP\" \"7107\" \"000000000000000000108\" \"J\" \"98765432000110\" "
                                      "\"Distribuidora Médica Irmãos Gonçalves SA\" \"Médica \"Irmãos\" D'Ávila\"");
    for (const char *f : {"sample_packet.xml", "enc_utf8_compact.xml", "enc_utf8_nodecl.xml", "enc_ncr_ascii.xml",
                          "enc_latin1_decl.xml", "enc_cp1252_decl.xml", "enc_cp1252_nodecl.xml"})
        QTest::newRow(f) << f << 3 << 0 << r3;
    const QString ins = QStringLiteral("[4] \"1058\" \"SP\" \"7107\" \"000000000000000000250\" \"J\" \"11222333000181\" "
                                       "\"Auto Peças Conceição Ltda\" \"Conceição Peças\"");
    QTest::newRow("fpc_insert_delete") << "fpc_insert_delete.xml" << 4 << 2 << ins;
    // The replacement finds "Peças" just where a quote follows. It therefore alters the trade name
    // at the end and not the company name, where the word stands in the middle.
    QTest::newRow("fpc_combos") << "fpc_combos.xml" << 5 << 3 << QString(ins).replace("Peças\"", "Peças II\"");
    QTest::newRow("fpc_modify") << "fpc_modify.xml" << 4 << 1 << QString(r3).replace(" SA\"", "\"");
    QTest::newRow("fpc_insdel_then_modify") << "fpc_insdel_then_modify.xml" << 4 << 1 << QString(r3).replace(" SA\"", "\"");
    QTest::newRow("fpc_modify_then_delete") << "fpc_modify_then_delete.xml" << 3 << 1 << QString(r3).replace(" SA\"", "\"");
    QTest::newRow("fpc_after_merge") << "fpc_after_merge.xml" << 3 << 0 << QString(ins).replace("[4]", "[0]");
    // A modified row in a delta carries just the columns that changed, so the others read as NULL
    // here; packetChanges is what tells "unchanged" from "set to NULL".
    const QString mod = QStringLiteral("[8] <null> <null> <null> <null> <null> <null> <null> \"Peças São Paulo Matriz\"");
    QTest::newRow("classic_delta") << "classic_delta.xml" << 4 << 3 << mod;
    QTest::newRow("classic_delta_changelog") << "classic_delta_changelog.xml" << 4 << 3 << mod;
    QTest::newRow("probe bom") << "probes/bom.xml" << 1 << 0 << "[0] \"x\"";
    QTest::newRow("probe casemismatch") << "probes/casemismatch.xml" << 1 << 0 << "[0] <null> \"y\"";
    QTest::newRow("probe dates") << "probes/dates_probe.xml" << 1 << 0 << "[0] \"20240315\" \"20240315T14:30:05000\"";
    QTest::newRow("probe del_self") << "probes/del_self.xml" << 2 << 1 << "[0] \"k2\" \"b2\"";
    QTest::newRow("probe del_zero") << "probes/del_zero.xml" << 2 << 1 << "[0] \"k2\" \"b2\"";
    QTest::newRow("probe empty_vs_null") << "probes/empty_vs_null.xml" << 2 << 0 << "[0] <null> \"z\"";
    QTest::newRow("probe emptyrows") << "probes/emptyrows.xml" << 0 << 0 << "";
    QTest::newRow("probe nodecl") << "probes/nodecl.xml" << 1 << 0 << "[0] \"x\"";
    QTest::newRow("probe noparams") << "probes/noparams.xml" << 1 << 0 << "[0] \"x\" \"y\"";
    QTest::newRow("probe origafter") << "probes/origafter.xml" << 3 << 1 << "[1] \"k1\" \"old\"";
    QTest::newRow("probe origbefore") << "probes/origbefore.xml" << 3 << 1 << "[0] \"k2\" \"b2\"";
    QTest::newRow("probe origbefore_partial") << "probes/origbefore_partial.xml" << 3 << 1 << "[0] \"k2\" \"b2\"";
    QTest::newRow("probe rs4_nolog") << "probes/rs4_nolog.xml" << 2 << 1 << "[4] \"y\" <null>";
    QTest::newRow("probe rs64") << "probes/rs64.xml" << 1 << 0 << "[64] \"x\" <null>";
    QTest::newRow("probe textnodes") << "probes/textnodes.xml" << 3 << 0 << "[0] \"z\" <null>";
    QTest::newRow("probe types") << "probes/types_probe.xml" << 2 << 0 << "[0] \"-7\" <null> <null> <null> <null> <null> <null>";
    QTest::newRow("probe types_fixed32") << "probes/types_fixed32.xml" << 2 << 0 << "[0] \"-7\" <null> <null> <null> <null> <null> <null>";
    QTest::newRow("probe badtype") << "probes/badtype.xml" << -1 << 0 << "O campo A tem o tipo desconhecido \"strng\".";
    QTest::newRow("probe norowdata") << "probes/norowdata.xml" << -1 << 0 << "O pacote de dados não tem o elemento ROWDATA.";
    QTest::newRow("probe ctl (6 characters in WIDTH 5)") << "probes/ctl.xml" << -1 << 0
                                                         << "O valor do campo A na linha 1 tem 6 caracteres; o máximo é 5.";
    QTest::newRow("probe width") << "probes/width_probe.xml" << -1 << 0
                                 << "O valor do campo NOME na linha 2 tem 45 caracteres; o máximo é 40.";
}

void TestPacketCodec::peerSamples()
{
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(int, changes);
    QFETCH(QString, lastRow);
    // Samples that must be refused end here. Reading them below would throw out of the test
    // instead of comparing the message.
    if (rows < 0) {
        QCOMPARE(readError(sample(file)), lastRow);
        return;
    }
    const DataPacket p = readPacket(sample(file));
    QCOMPARE(int(p.rows.size()), rows);
    // Rows and changes are counted apart, since an original and its modified row are two rows but
    // a single change.
    QCOMPARE(int(packetChanges(p).size()), changes);
    QCOMPARE(p.rows.empty() ? QString() : rowText(p.rows.back()), lastRow);
}

void TestPacketCodec::encodingsGiveSameRows()
{
    // The first sample serves as the measure: the other files must give the same text for each of
    // its three rows, though their bytes differ.
    const DataPacket reference = readPacket(sample(QStringLiteral("sample_packet.xml")));
    QCOMPARE(reference.fields[0].required, true);
    QCOMPARE(reference.lcid, std::optional<int>(1046));
    for (const char *f : {"enc_utf8_compact.xml", "enc_utf8_nodecl.xml", "enc_ncr_ascii.xml", "enc_latin1_decl.xml",
                          "enc_cp1252_decl.xml", "enc_cp1252_nodecl.xml"}) {
        const DataPacket p = readPacket(sample(QLatin1String(f)));
        for (size_t r = 0; r < 3; ++r)
            QCOMPARE(rowText(p.rows[r]), rowText(reference.rows[r]));
    }
    // windows-1252 bytes 0x80-0x9F are its letters and signs, not C1 controls
    const QByteArray cp = twoFieldDoc("", "", "<ROW A=\"\x80\x93\x94\" B=\"\x8C\"/>");
    // The document declares no encoding and its bytes are not valid UTF-8, so they are read as
    // windows-1252: 0x80 is €, 0x93 and 0x94 are the curved quotes and 0x8C is Œ.
    QCOMPARE(rowText(readPacket(cp).rows[0]), QStringLiteral("[0] \"€“”\" \"Œ\""));
    // a packet handed over as text: its declared encoding no longer applies
    const QString text = QString::fromUtf8(writePacket(readPacket(sample(QStringLiteral("enc_cp1252_decl.xml")))))
                             .replace(QStringLiteral("UTF-8"), QStringLiteral("windows-1252"));
    QCOMPARE(rowText(readPacket(text).rows[2]), rowText(reference.rows[2]));
}

void TestPacketCodec::attributeEscapesOnRead()
{
    const DataPacket p = readPacket(twoFieldDoc("", "", "<ROW A=\"1&#013;&#010;2\" B=\"&#x41;&#9;&apos;\"/>"
                                                        "<ROW A=\"r\nn\" B=\"&#092;\"/>"));
    // A line break given by references survives as it is. Compare the raw one in the second row,
    // which becomes a space; this is why the writer uses references for these characters.
    QCOMPARE(*p.rows[0].values[0], QStringLiteral("1\r\n2"));
    QCOMPARE(*p.rows[0].values[1], QStringLiteral("A\t'"));
    QCOMPARE(*p.rows[1].values[0], QStringLiteral("r n")); // a raw line break is white space
    QCOMPARE(*p.rows[1].values[1], QStringLiteral("\\"));
}

void TestPacketCodec::classicDeltaChanges()
{
    const DataPacket delta = readPacket(sample(QStringLiteral("classic_delta.xml")));
    QVERIFY(delta.isDelta);
    // The sample has four rows but yields three changes, because the last two, an original and its
    // modified row, are joined into one.
    const auto changes = packetChanges(delta);
    QCOMPARE(changes.size(), size_t(3));
    QCOMPARE(changes[0].kind, PacketChange::Insert);
    QCOMPARE(*changes[0].values[3], QStringLiteral("000000000000000000250"));
    QCOMPARE(changes[1].kind, PacketChange::Delete);
    QCOMPARE(*changes[1].values[7], QStringLiteral("Pessoa Física & Cia <Zé>"));
    QCOMPARE(changes[2].kind, PacketChange::Modify);
    QCOMPARE(*changes[2].values[3], QStringLiteral("000000000000000000017")); // found by its originals
    for (size_t c = 0; c < 7; ++c)
        QVERIFY2(!changes[2].changed[c], "absent columns of a delta's modified row are unchanged");
    QCOMPARE(show(*changes[2].changed[7]), QStringLiteral("\"Peças São Paulo Matriz\""));
}

void TestPacketCodec::fpcChangeLogPackets()
{
    const DataPacket insdel = readPacket(sample(QStringLiteral("fpc_insdel_then_modify.xml")));
    // An entry is current row, original row and kind, with rows counted from 1: row 2 is the
    // modified form (8) of row 1. In the rows themselves the link counts from 0, so rows[1] points
    // to 0.
    QCOMPARE(insdel.changeLog, (std::vector<ChangeLogEntry>{{2, 1, 8}})); // "0 0 8" dropped
    QCOMPARE(insdel.rows[1].originalIndex, 0);
    QVERIFY(!insdel.isDelta);
    QCOMPARE(insdel.fields[3].width, 21); // lower-case width
    QVERIFY(insdel.fields[3].fieldName.isEmpty());

    const auto combos = packetChanges(readPacket(sample(QStringLiteral("fpc_combos.xml"))));
    QStringList got;
    for (const auto &c : combos)
        got << changeText(c);
    // The last entry shows a change to NULL. The values before the bar are those from before the
    // change, with the new content listed after it.
    QCOMPARE(got, (QStringList{
        "insert \"1058\" \"SP\" \"7107\" \"000000000000000000250\" \"J\" \"11222333000181\" \"Auto Peças Conceição Ltda\" \"Conceição Peças II\"",
        "delete \"1058\" \"SP\" \"7107\" \"000000000000000000017\" \"J\" \"12345678000195\" \"Comércio de Peças São Paulo Ltda\" \"Peças São Paulo\"",
        "modify \"1058\" \"SP\" \"7107\" \"000000000000000000108\" \"J\" \"98765432000110\" \"Distribuidora Médica Irmãos Gonçalves\" \"Médica \"Irmãos\" D'Ávila\" | col7=<null>",
    }));
}

// In a delta the RowStates alone say what happened to each row, so the document has the delta mark
// but no change log.
void TestPacketCodec::deltaRoundTrip()
{
    DataPacket d = supplierPacket();
    d.isDelta = true;
    d.rows.push_back({rsInserted, supplierRow(QStringLiteral("250"), Value()), -1});
    d.rows.push_back({rsDeleted, supplierRow(QStringLiteral("42"), QStringLiteral("x")), -1});
    // The original must come directly before its modified row; the writer refuses a modified row
    // that stands alone, as writerRefuses shows.
    d.rows.push_back({rsOriginal, supplierRow(QStringLiteral("17"), QStringLiteral("old")), -1});
    // Seven of the eight values stay NULL and are written as no attribute, so the row in the
    // document holds its RowState and the one new value.
    std::vector<Value> changed(8);
    changed[7] = QStringLiteral("new & \"novo\"");
    d.rows.push_back({rsModified, changed, -1});
    const QByteArray xml = writePacket(d);
    QVERIFY(xml.contains("<PARAMS DATASET_DELTA=\"TRUE\"/>"));
    QVERIFY(xml.contains("<ROW RowState=\"8\" NMFANTFORN=\"new &amp; &quot;novo&quot;\"/>"));
    QVERIFY(!xml.contains("CHANGE_LOG"));
    const auto changes = packetChanges(readPacket(xml));
    QCOMPARE(changes.size(), size_t(3));
    // section() drops what comes before the first bar, the old values, and leaves the one changed
    // column.
    QCOMPARE(changeText(changes[2]).section(" | ", 1), QStringLiteral("col7=\"new & \"novo\"\""));
}

// The number selects the damage done in the switch of writerRefuses, so the rows here and the
// cases there must be kept in step.
void TestPacketCodec::writerRefuses_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("control character") << 0 << "O valor do campo NMFANTFORN na linha 1 contém um caractere que não pode ser gravado no pacote de dados (U+0001).";
    QTest::newRow("lone surrogate") << 1 << "O valor do campo NMFANTFORN na linha 1 contém um caractere que não pode ser gravado no pacote de dados (U+d800).";
    QTest::newRow("modified row without original") << 2 << "A linha modificada 1 não vem logo depois da sua linha original.";
    QTest::newRow("field name not an XML name") << 3 << "O nome de campo \"NM FANT\" (attrname) não pode ser gravado no pacote de dados.";
    QTest::newRow("value count") << 4 << "A linha 1 tem 7 valores para 8 campos.";
    QTest::newRow("integer field") << 5 << "O valor \"12a\" do campo N na linha 1 não é um número inteiro.";
    QTest::newRow("undefined RowState") << 6 << "A linha 1 tem um RowState inválido (3).";
    QTest::newRow("field description") << 7 << "A descrição do campo NMFANTFORN contém um caractere que não pode ser gravado no pacote de dados (U+0002).";
}

void TestPacketCodec::writerRefuses()
{
    QFETCH(int, what);
    QFETCH(QString, message);
    DataPacket p = supplierPacket();
    // Starts from a row that the writer accepts, so the message can come from nothing but the one
    // change made below.
    p.rows.push_back({0, supplierRow(QStringLiteral("1"), QStringLiteral("ok")), -1});
    // Case 5 adds a value along with its field. With the field alone, the packet would be refused
    // for its value count, as in case 4, before the integer was of interest.
    switch (what) {
    case 0: p.rows[0].values[7] = QStringLiteral("a\x01"); break;
    case 1: p.rows[0].values[7] = QString(QChar(0xD800)); break;
    case 2: p.rows[0].rowState = rsModified; break;
    case 3: p.fields[7].name = QStringLiteral("NM FANT"); break;
    case 4: p.rows[0].values.pop_back(); break;
    case 5: p.fields.push_back(field(QStringLiteral("N"), PacketFieldType::I4, 0)); p.rows[0].values.push_back(QStringLiteral("12a")); break;
    case 6: p.rows[0].rowState = 3; break;
    case 7: p.fields[7].subtype = QStringLiteral("x\x02"); break;
    }
    QCOMPARE(writeError(p), message);
}

namespace {

// Rows kept as UTF-8, as a database cursor gives them.
class Utf8Rows : public PacketTextRowSource {
public:
    // Copies the texts once. The views handed out later point into these strings, so texts_ must
    // not change after the constructor.
    explicit Utf8Rows(const DataPacket &packet)
    {
        for (const PacketRow &row : packet.rows) {
            auto &texts = texts_.emplace_back();
            for (const auto &v : row.values)
                texts.push_back(v ? std::optional<std::string>(v->toStdString()) : std::nullopt);
        }
    }
    size_t rowCount() const override { return texts_.size(); }
    // The views are rebuilt in the same vector on each call, so the returned pointer is good just
    // until the next call.
    const std::string_view *values(size_t row) override
    {
        views_.clear();
        // NULL becomes a view without a data pointer, while an empty string gives a view of length
        // 0 that has one. The writer needs this difference to leave the attribute out or write it
        // empty.
        for (const auto &v : texts_[row])
            views_.push_back(v ? std::string_view(*v) : std::string_view());
        return views_.data();
    }

private:
    std::vector<std::vector<std::optional<std::string>>> texts_;
    std::vector<std::string_view> views_;
};

// Runs the UTF-8 writer and gives its error in the same form as writeError, so the two results can
// be compared directly.
QString textWriteError(const DataPacket &p)
{
    Utf8Rows rows(p);
    std::string out;
    try {
        writePacket(p, rows, out);
    } catch (const PacketError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// The values sit on the borders of what a writer working on UTF-8 bytes must recognise. Nothing
// here says which are refused; the test asks that both writers treat them alike.
void TestPacketCodec::textRowsWriteTheSameDocument_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("Comercial Silva Ltda");
    QTest::newRow("empty") << QString("");
    QTest::newRow("escapes") << QStringLiteral("a<b>&\"'\r\n\t\\z");
    QTest::newRow("accents and symbols") << QStringLiteral("Peças São João € ÿ \u00A0");
    QTest::newRow("four-byte character") << QStringLiteral("x\U0001F600y");
    // U+FFFE and U+FFFF, which XML does not allow, are the bytes EF BF BE and EF BF BF. U+FFFD is
    // EF BF BD and U+FEFF is EF BB BF, so looking at the first byte, or the first two, does not
    // settle the matter.
    QTest::newRow("0xEF lead bytes that are not U+FFFE/F") << QStringLiteral("\uFEFF\uFFFD\uFFEE");
    QTest::newRow("DEL") << QStringLiteral("a\x7f");
    QTest::newRow("control character") << QStringLiteral("a\x01");
    QTest::newRow("U+FFFE") << QStringLiteral("a\uFFFE");
    QTest::newRow("U+FFFF") << QStringLiteral("\uFFFFb");
    // 41 characters but 82 bytes, for a field of width 40: the error must give the count in
    // characters, although this writer sees bytes.
    QTest::newRow("too wide") << QString(41, u'é');
}

void TestPacketCodec::textRowsWriteTheSameDocument()
{
    QFETCH(QString, value);
    DataPacket p = supplierPacket();
    p.lcid = 1046;
    auto values = supplierRow(QStringLiteral("1"), QStringLiteral("ok"));
    p.rows.push_back({0, values, -1});
    // The middle row combines a NULL with the tested value, between two ordinary rows, so a slip
    // in handling either one would also show in the row after it.
    values[4].reset();
    values[7] = value;
    p.rows.push_back({0, values, -1});
    p.rows.push_back({0, supplierRow(QStringLiteral("2"), QStringLiteral("fim")), -1});
    // The same value also goes through a field that is written with references. With a width of
    // 100 the 41-character value fits here, so its error comes from NMFANTFORN in row 2.
    p.fields.push_back(field(QStringLiteral("U"), PacketFieldType::StringUni, 100));
    for (PacketRow &row : p.rows)
        row.values.push_back(value);

    const QString error = writeError(p);
    QCOMPARE(textWriteError(p), error);
    // When both refuse with the same words there is no document to compare, and writing again
    // would throw out of the test.
    if (error != QLatin1String("<no error>"))
        return;
    Utf8Rows rows(p);
    // The writer must add to the string and leave what it already holds; clearing it first would
    // fail the comparison.
    std::string out = "prefix";
    writePacket(p, rows, out);
    const QByteArray expected = "prefix" + writePacket(p);
    if (QByteArray::fromStdString(out) != expected) {
        qsizetype i = 0;
        while (i < expected.size() && i < qsizetype(out.size()) && expected[i] == out[size_t(i)])
            ++i;
        // Shows 80 bytes around the first difference instead of two whole documents.
        QFAIL(qPrintable(QStringLiteral("differs at %1: %2 | %3")
                             .arg(i)
                             .arg(QString::fromUtf8(expected.mid(i - 40, 80)),
                                  QString::fromUtf8(QByteArray::fromStdString(out).mid(i - 40, 80)))));
    }
}

// The message is compared in full, so a document that is refused for some other reason than the
// intended one fails as well.
void TestPacketCodec::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray row = "<ROW A=\"x\"/>";
    QTest::newRow("empty") << QByteArray("  \n") << "O pacote de dados está vazio.";
    // The document is 43 bytes long, so position 42, counted from 0, is its last byte: the input
    // ends with two elements still open.
    QTest::newRow("malformed XML") << QByteArray("<?xml version=\"1.0\"?><DATAPACKET><METADATA>")
                                   << "O pacote de dados não é um XML válido: elemento sem a marca de fim correspondente (posição 42).";
    QTest::newRow("not a packet") << QByteArray("<?xml version=\"1.0\"?><html/>")
                                  << "O documento não é um pacote de dados (falta o elemento DATAPACKET).";
    QTest::newRow("no FIELDS") << QByteArray("<DATAPACKET><METADATA/><ROWDATA/></DATAPACKET>")
                               << "O pacote de dados não tem o elemento FIELDS.";
    QTest::newRow("missing ROWDATA") << QByteArray("<DATAPACKET><METADATA><FIELDS/></METADATA></DATAPACKET>")
                                     << "O pacote de dados não tem o elemento ROWDATA.";
    QTest::newRow("nested field") << twoFieldDoc("<FIELD attrname=\"D\" fieldtype=\"nested\"/>", "", "")
                                  << "O campo D é um conjunto de dados aninhado, que não é suportado.";
    QTest::newRow("tagname field") << twoFieldDoc("<FIELD tagname=\"T\" fieldtype=\"string\"/>", "", "")
                                   << "O campo T do pacote de dados usa tagname, que não é suportado.";
    QTest::newRow("field without type") << twoFieldDoc("<FIELD attrname=\"C\"/>", "", "")
                                        << "O campo C do pacote de dados não tem tipo (fieldtype).";
    QTest::newRow("duplicate field") << twoFieldDoc("<FIELD attrname=\"A\" fieldtype=\"string\"/>", "", "")
                                     << "O campo A aparece duas vezes no pacote de dados.";
    QTest::newRow("bad width") << twoFieldDoc("<FIELD attrname=\"C\" fieldtype=\"string\" WIDTH=\"-3\"/>", "", "")
                               << "O tamanho (WIDTH) do campo C tem o valor inválido \"-3\".";
    QTest::newRow("RowState outside the defined values") << twoFieldDoc("", "", "<ROW RowState=\"3\" A=\"x\"/>")
                                                         << "A linha 1 tem um RowState inválido (\"3\").";
    QTest::newRow("RowState not a number") << twoFieldDoc("", "", "<ROW RowState=\"x\" A=\"x\"/>")
                                           << "A linha 1 tem um RowState inválido (\"x\").";
    // The delta mark does not lift the rule: the row before the modified one is an ordinary row,
    // so it has no original.
    QTest::newRow("modification without original") << twoFieldDoc("", "<PARAMS DATASET_DELTA=\"TRUE\"/>", row + "<ROW RowState=\"8\" A=\"y\"/>")
                                                   << "A linha modificada 2 não tem a sua linha original.";
    QTest::newRow("original without modification") << twoFieldDoc("", "", "<ROW RowState=\"1\" A=\"y\"/>" + row)
                                                   << "A linha original 1 não tem a sua linha modificada.";
    // An original is used up by the first modified row after it, so the third row is left without
    // one.
    QTest::newRow("one original for two modifications") << twoFieldDoc("", "", "<ROW RowState=\"1\" A=\"y\"/><ROW RowState=\"8\" A=\"z\"/><ROW RowState=\"8\" A=\"w\"/>")
                                                        << "A linha modificada 3 não tem a sua linha original.";
    QTest::newRow("change log not in triplets") << twoFieldDoc("", "<PARAMS CHANGE_LOG=\"1 0\"/>", row)
                                                << "O registro de alterações (CHANGE_LOG) do pacote não tem grupos completos de três números.";
    QTest::newRow("change log beyond the rows") << twoFieldDoc("", "<PARAMS CHANGE_LOG=\"7 0 4\"/>", row)
                                                << "O registro de alterações (CHANGE_LOG) aponta para a linha 7, que não existe.";
    // Both numbers are valid in themselves, but the log calls the row inserted (4) while the row
    // carries no RowState, and the two must agree.
    QTest::newRow("change log against RowState") << twoFieldDoc("", "<PARAMS CHANGE_LOG=\"1 0 4\"/>", row)
                                                 << "O registro de alterações não corresponde ao RowState da linha 1.";
    QTest::newRow("change log kind") << twoFieldDoc("", "<PARAMS CHANGE_LOG=\"1 0 5\"/>", row)
                                     << "O registro de alterações (CHANGE_LOG) tem o tipo de alteração inválido 5.";
    QTest::newRow("change log text") << twoFieldDoc("", "<PARAMS CHANGE_LOG=\"1 0 x\"/>", row)
                                     << "O registro de alterações (CHANGE_LOG) do pacote contém \"x\", que não é um número válido.";
    QTest::newRow("unexpected element in ROWDATA") << twoFieldDoc("", "", "<RECORD A=\"x\"/>")
                                                   << "O elemento RECORD não é esperado em ROWDATA.";
    QTest::newRow("column twice in a row") << twoFieldDoc("", "", "<ROW A=\"x\" A=\"y\"/>")
                                           << "A linha 1 traz o campo A duas vezes.";
    QTest::newRow("integer column") << QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"I\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW I=\"1e3\"/></ROWDATA></DATAPACKET>")
                                    << "O valor \"1e3\" do campo I na linha 1 não é um número inteiro.";
    // Without the mark, bytes that are not UTF-8 are read as windows-1252. The mark states the
    // encoding, so here they are an error.
    QTest::newRow("BOM with bad UTF-8") << QByteArray("\xEF\xBB\xBF<DATAPACKET>\xE3</DATAPACKET>")
                                        << "O pacote de dados começa com a marca UTF-8 mas contém bytes inválidos em UTF-8.";
    QTest::newRow("unsupported encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"EBCDIC-CP-US\"?><DATAPACKET/>")
                                          << "A codificação \"ebcdic-cp-us\" do pacote de dados não é suportada.";
    // The entities would expand to 6 x 10 characters. The packet is refused for having a DTD at
    // all, so the outcome does not depend on how large the expansion is.
    QTest::newRow("entity expansion") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                                                    "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\"/></FIELDS></METADATA><ROWDATA><ROW A=\"&b;\"/></ROWDATA></DATAPACKET>")
                                      << "O pacote de dados traz uma declaração de tipo de documento (DTD), que não é aceita.";
    QTest::newRow("external entity") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE d SYSTEM \"file:///etc/passwd\"><DATAPACKET/>")
                                     << "O pacote de dados traz uma declaração de tipo de documento (DTD), que não é aceita.";
}

void TestPacketCodec::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QCOMPARE(readError(bytes), message);
}

void TestPacketCodec::sizeLimit()
{
    const QByteArray doc = sample(QStringLiteral("sample_packet.xml"));
    PacketReadOptions small;
    small.maxBytes = 1000;
    QCOMPARE(readError(doc, small), QStringLiteral("O pacote de dados tem %1 bytes, acima do limite de 1000 bytes.").arg(doc.size()));
    // the default limit (64 MiB) refuses a larger document before parsing it
    QByteArray huge(64 * 1024 * 1024 + 1, ' ');
    // 64 x 1024 x 1024 is 67108864, so this is one byte over. The document is nothing but spaces
    // and would be reported as empty if it were looked at first; the size message shows that the
    // limit comes before that.
    QVERIFY(readError(huge).startsWith(QStringLiteral("O pacote de dados tem 67108865 bytes, acima do limite")));
}

// Truncations, byte flips and splices of real packets: every outcome is a packet or a
// PacketError, and a packet that reads writes and reads back.
void TestPacketCodec::mutatedInputNeverCrashes()
{
    int accepted = 0, refused = 0;
    for (const QByteArray &doc : mutatedDocuments()) {
        try {
            const DataPacket p = readPacket(doc);
            // The result is not used. The call is made because joining rows into changes may raise
            // PacketError too, and any other exception would escape both handlers and fail the
            // test.
            packetChanges(p);
            ++accepted;
            QByteArray again;
            try {
                again = writePacket(p);
            } catch (const PacketError &) {
                // A refusal by the writer is allowed, since it is stricter than the reader on some
                // points; there is then no output to read back.
                continue;
            }
            try {
                readPacket(again);
            } catch (const PacketError &e) {
                QFAIL(qPrintable(QStringLiteral("our own output does not read back: ") + e.message()));
            }
        } catch (const PacketError &) {
            ++refused;
        }
    }
    // If either count were zero, the mutations would be too mild or too destructive to say
    // anything about the other outcome.
    QVERIFY(accepted > 0 && refused > 0);
}

// Rows read from the bytes and rows read through the DOM give the same packet, or the same
// error, for every sample, probe, mutation and random packet.
void TestPacketCodec::rowScannerMatchesDom()
{
    QList<QByteArray> docs;
    const QDir peer(QStringLiteral(PEER_DIR));
    for (const QString &f : peer.entryList({QStringLiteral("*.xml")}, QDir::Files))
        docs << sample(f);
    for (const QString &f : QDir(peer.filePath(QStringLiteral("probes"))).entryList({QStringLiteral("*.xml")}, QDir::Files))
        docs << sample(QStringLiteral("probes/") + f);
    // Guards against a wrong folder: with no files found, the loops above would add nothing and
    // the comparison would pass with less to compare.
    QVERIFY(docs.size() > 30);
    // Equal results prove something only if the scanner really read the rows, since documents it
    // gives up on are left to the DOM. These samples must not be among them.
    QVERIFY(rowsScanned(sample(QStringLiteral("sample_packet.xml"))));
    QVERIFY(rowsScanned(sample(QStringLiteral("fpc_combos.xml"))));
    docs << mutatedDocuments();
    QRandomGenerator rng(20260101);
    // Counts how many random documents the scanner reads to the end. Out of 20000 it must be more
    // than 5000 and fewer than 18000, so that both the scanner and the handover to the DOM get a
    // fair number of cases.
    int scanned = 0, randomDocs = 0;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray doc = randomPacket(rng);
        docs << doc;
        ++randomDocs;
        scanned += rowsScanned(doc);
    }
    // most random packets are plain, and a fair share is not
    QVERIFY2(scanned > randomDocs / 4 && scanned < randomDocs * 9 / 10, qPrintable(QString::number(scanned)));
    // 500 rows as the writer itself puts them out, with characters that need escaping and a NULL
    // trade name in each third row. The scanner must cope with this form without help from the
    // DOM.
    const DataPacket big = [] {
        DataPacket p = supplierPacket();
        for (int r = 0; r < 500; ++r) {
            PacketRow row;
            row.values = supplierRow(QString::number(r), r % 3 ? Value(QStringLiteral("Ré & <Cia> \"%1\"").arg(r)) : Value());
            p.rows.push_back(row);
        }
        return p;
    }();
    const QByteArray written = writePacket(big);
    QVERIFY(rowsScanned(written));
    docs << written;
    for (const QByteArray &doc : std::as_const(docs)) {
        const QString scannedOutcome = readOutcome(doc, true);
        const QString domOutcome = readOutcome(doc, false);
        // Error texts are compared like packets, so a document that one reader accepts and the
        // other refuses is a failure as well.
        if (scannedOutcome != domOutcome)
            QFAIL(qPrintable(QStringLiteral("different reads of\n%1\nscanner:\n%2\nDOM:\n%3")
                                 .arg(QString::fromUtf8(doc.left(2000)), scannedOutcome, domOutcome)));
    }
}

// Nothing here opens a window, so the tests run with a core application and need no display.
QTEST_GUILESS_MAIN(TestPacketCodec)
#include "tst_packetcodec.moc"
