/*
 * Turns the JSON text of a report definition into a TReportDefinition and back, and lists the
 * fields a report reads. LoadReportDefinition hands the file's bytes to ParseReportDefinition,
 * where a Reader checks types, ranges and key names while the struct is filled; the first fault
 * throws EReportError, so no half-filled definition reaches the caller. Field and parameter names
 * are upper-cased on the way in, and UsedFields does the same to placeholders so that both compare
 * equal. SaveReportDefinition goes the other way through ReportDefinitionToJson, whose keys must
 * stay within those the parser accepts.
 */
#include "host/report/ReportDefinition.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include "host/report/AtomicFile.h"
#include "host/report/ReportError.h"

namespace {

// Walks the JSON with a path ("columns[2].width") for the messages; every fault ends the load.
class Reader {
public:
    Reader(const QString &origin, const QString &code) : origin_(origin), code_(code) {}

    // The checks below rely on this never returning: they go on to use the value as if the test
    // had passed. An empty where means the fault concerns the whole document, so the message
    // carries no path.
    [[noreturn]] void fail(const QString &where, const QString &fault) const
    {
        const QString what = where.isEmpty() ? fault : QStringLiteral("\"%1\": %2").arg(where, fault);
        // The three-argument form of arg substitutes in one pass, so a %1 inside the path or the
        // file's own text is left as it is.
        throw EReportError(QStringLiteral("A definição do relatório de código '%1' (arquivo '%2') é inválida: %3.")
                               .arg(code_, QDir::toNativeSeparators(origin_), what));
    }

    // Catches misspelt optional keys, which would otherwise be skipped and replaced by their
    // defaults without a word: "widht" in the third column is reported as columns[2].widht. A key
    // added to the format must also be added to the list at the matching call.
    void onlyKeys(const QJsonObject &object, const QString &where, const QStringList &allowed) const
    {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!allowed.contains(it.key()))
                fail(join(where, it.key()), QStringLiteral("campo desconhecido"));
    }

    // A top-level key stands alone, without a leading dot.
    static QString join(const QString &where, const QString &key)
    {
        return where.isEmpty() ? key : where + QLatin1Char('.') + key;
    }
    static QString index(const QString &where, int i) { return QStringLiteral("%1[%2]").arg(where).arg(i); }

    // A missing key arrives as an undefined value and fails here too, which is what makes "query"
    // and the "values" of a map rule mandatory.
    QJsonObject object(const QJsonValue &value, const QString &where) const
    {
        if (!value.isObject())
            fail(where, QStringLiteral("deveria ser um objeto"));
        return value.toObject();
    }

    QJsonArray array(const QJsonObject &parent, const QString &key, const QString &where, bool required) const
    {
        const QJsonValue value = parent.value(key);
        // Only an absent key counts as missing. A JSON null is present, so it falls through to the
        // type check and is refused; string and number treat it the same way.
        if (value.isUndefined()) {
            if (required)
                fail(join(where, key), QStringLiteral("campo obrigatório ausente"));
            return {};
        }
        if (!value.isArray())
            fail(join(where, key), QStringLiteral("deveria ser uma lista"));
        return value.toArray();
    }

    // With required, a blank text fails as well. An optional key that is present may be empty, and
    // the empty text then wins over the fallback. Trimming serves the test only: the text is
    // returned with its spaces.
    QString string(const QJsonObject &parent, const QString &key, const QString &where, bool required,
                   const QString &fallback = {}) const
    {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined()) {
            if (required)
                fail(join(where, key), QStringLiteral("campo obrigatório ausente"));
            return fallback;
        }
        if (!value.isString())
            fail(join(where, key), QStringLiteral("deveria ser um texto"));
        if (required && value.toString().trimmed().isEmpty())
            fail(join(where, key), QStringLiteral("não pode ser vazio"));
        return value.toString();
    }

    // Both bounds are accepted values. The fallback is returned without being checked against
    // them.
    double number(const QJsonObject &parent, const QString &key, const QString &where, double fallback, double min,
                  double max) const
    {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined())
            return fallback;
        if (!value.isDouble())
            fail(join(where, key), QStringLiteral("deveria ser um número"));
        const double n = value.toDouble();
        if (n < min || n > max)
            fail(join(where, key), QStringLiteral("deveria estar entre %1 e %2").arg(min).arg(max));
        return n;
    }

    // Upper-casing gives the definition one spelling per field: "cidade" and "Cidade" both become
    // CIDADE.
    QString fieldName(const QJsonObject &parent, const QString &key, const QString &where) const
    {
        const QString name = string(parent, key, where, true);
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!identifier.match(name).hasMatch())
            fail(join(where, key), QStringLiteral("\"%1\" não é um nome de campo").arg(name));
        return name.toUpper();
    }

    QStringList lines(const QJsonObject &parent, const QString &key, const QString &where, bool required) const
    {
        QStringList out;
        const QJsonArray items = array(parent, key, where, required);
        for (int i = 0; i < items.size(); ++i) {
            if (!items[i].isString())
                fail(index(join(where, key), i), QStringLiteral("deveria ser um texto"));
            out << items[i].toString();
        }
        // The lines are judged together, so blank lines among others are kept, but ["", "  "]
        // joins to spaces only and fails like an empty list.
        if (required && out.join(QString()).trimmed().isEmpty())
            fail(join(where, key), QStringLiteral("não pode ser vazio"));
        return out;
    }

    // Serves group columns and detail columns alike. Only "field" is mandatory: {"field":
    // "cidade"} alone gives field CIDADE, title CIDADE, width 30, left aligned, with the Plain
    // rule.
    TReportColumn column(const QJsonValue &value, const QString &where, bool detail) const
    {
        const QJsonObject o = object(value, where);
        onlyKeys(o, where, {"field", "title", "width", "align", "display"});
        TReportColumn c;
        c.field = fieldName(o, QStringLiteral("field"), where);
        c.title = string(o, QStringLiteral("title"), where, false, c.field);
        c.width = number(o, QStringLiteral("width"), where, 30, 1, 1000);
        const QString align = string(o, QStringLiteral("align"), where, false, QStringLiteral("left"));
        if (align == QLatin1String("left"))
            c.align = TReportAlign::Left;
        else if (align == QLatin1String("center"))
            c.align = TReportAlign::Center;
        else if (align == QLatin1String("right"))
            c.align = TReportAlign::Right;
        else
            fail(join(where, "align"), QStringLiteral("\"%1\" não é left, center nem right").arg(align));
        // Without "display" the column keeps the struct's Plain rule. Each rule has its own list
        // of keys, so a "typeField" under a map rule is refused rather than ignored.
        if (o.contains(QLatin1String("display"))) {
            const QString at = join(where, "display");
            const QJsonObject d = object(o.value(QLatin1String("display")), at);
            const QString rule = string(d, QStringLiteral("rule"), at, true);
            if (rule == QLatin1String("plain")) {
                onlyKeys(d, at, {"rule"});
            } else if (rule == QLatin1String("registration-number")) {
                onlyKeys(d, at, {"rule", "typeField"});
                c.display.kind = TReportDisplayRule::Kind::RegistrationNumber;
                c.display.typeField = fieldName(d, QStringLiteral("typeField"), at);
            } else if (rule == QLatin1String("map")) {
                onlyKeys(d, at, {"rule", "values"});
                c.display.kind = TReportDisplayRule::Kind::Map;
                const QJsonObject values = object(d.value(QLatin1String("values")), join(at, "values"));
                // The keys are stored values and not field names, so they are kept exactly as
                // written, with no upper-casing.
                for (auto it = values.begin(); it != values.end(); ++it) {
                    if (!it.value().isString())
                        fail(join(join(at, "values"), it.key()), QStringLiteral("deveria ser um texto"));
                    c.display.values.insert(it.key(), it.value().toString());
                }
            } else {
                fail(join(at, "rule"),
                     QStringLiteral("regra \"%1\" desconhecida (plain, registration-number ou map)").arg(rule));
            }
        }
        Q_UNUSED(detail);
        return c;
    }

private:
    QString origin_;
    QString code_;
};

QJsonArray toArray(const QStringList &list)
{
    QJsonArray a;
    for (const QString &s : list)
        a.append(s);
    return a;
}

// The names must stay the ones Reader::column accepts, or a saved definition would fail to load.
QString alignName(TReportAlign align)
{
    switch (align) {
    case TReportAlign::Center: return QStringLiteral("center");
    case TReportAlign::Right: return QStringLiteral("right");
    case TReportAlign::Left: break;
    }
    return QStringLiteral("left");
}

// Inverse of Reader::column. A Plain rule is left out because the reader takes a missing "display"
// as plain; the rule names written here must match the ones tested there.
QJsonObject columnToJson(const TReportColumn &c)
{
    QJsonObject o{{"field", c.field}, {"title", c.title}, {"width", c.width}, {"align", alignName(c.align)}};
    switch (c.display.kind) {
    case TReportDisplayRule::Kind::Plain: break;
    case TReportDisplayRule::Kind::RegistrationNumber:
        o.insert("display", QJsonObject{{"rule", "registration-number"}, {"typeField", c.display.typeField}});
        break;
    case TReportDisplayRule::Kind::Map: {
        QJsonObject values;
        for (auto it = c.display.values.begin(); it != c.display.values.end(); ++it)
            values.insert(it.key(), it.value());
        o.insert("display", QJsonObject{{"rule", "map"}, {"values", values}});
        break;
    }
    }
    return o;
}

// The comparison is case-sensitive, so "a4" is refused. The fault message quotes this list, so a
// paper added here shows up there too.
const QStringList kPapers{QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("Letter"), QStringLiteral("Legal")};

} // namespace

// Names come out in order of first use, groups before detail columns, with repeats and empty names
// dropped.
QStringList TReportDefinition::UsedFields() const
{
    QStringList fields;
    auto add = [&](const QString &f) {
        if (!f.isEmpty() && !fields.contains(f))
            fields << f;
    };
    // Captures the name between braces: "Cidade: {cidade}" yields cidade, added below as CIDADE.
    // Braces around something that is not an identifier, such as {1}, do not match and stay plain
    // text.
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    for (const TReportGroup &g : groups) {
        for (const QString &f : g.fields)
            add(f);
        for (const QString &text : {g.header, g.footer})
            for (auto it = placeholder.globalMatch(text); it.hasNext();) {
                const QString name = it.next().captured(1);
                // {count} is a number of rows and not a field. The test runs before the
                // upper-casing, so only the lower-case spelling is exempt; {COUNT} is taken as a
                // field.
                if (name != QLatin1String("count"))
                    add(name.toUpper());
            }
        for (const TReportColumn &c : g.columns)
            add(c.field);
    }
    for (const TReportColumn &c : columns) {
        add(c.field);
        // The parser fills this for the registration-number rule only; for other rules it is empty
        // and add drops it.
        add(c.display.typeField);
    }
    return fields;
}

QString ReportDefinitionPath(const QString &folder, const QString &code)
{
    return QDir(folder).filePath(code + QStringLiteral(".json"));
}

// The envelope is checked before the content: syntax, root object, known keys, format, version and
// code. origin only feeds the messages and is never opened, so a text not yet saved can be checked
// under the path it will have.
TReportDefinition ParseReportDefinition(const QByteArray &json, const QString &origin, const QString &code)
{
    Reader r(origin, code);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        r.fail({}, QStringLiteral("o conteúdo não é JSON válido (%1, posição %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        r.fail({}, QStringLiteral("o conteúdo deveria ser um objeto JSON"));
    const QJsonObject root = doc.object();
    r.onlyKeys(root, {}, {"format", "version", "code", "title", "query", "parameters", "groups", "columns", "totalText",
                          "page"});
    if (r.string(root, QStringLiteral("format"), {}, true) != QLatin1String("erp-report"))
        r.fail(QStringLiteral("format"), QStringLiteral("deveria ser \"erp-report\""));
    const QJsonValue version = root.value(QLatin1String("version"));
    // toInt gives 0 for a number that is not whole or does not fit an int, so 1.5 is compared with
    // 0 and fails. The last test then refuses 0 itself and negative numbers.
    if (!version.isDouble() || version.toDouble() != double(version.toInt()) || version.toInt() < 1)
        r.fail(QStringLiteral("version"), QStringLiteral("deveria ser um número inteiro a partir de 1"));
    // Versions from 1 up to kVersion pass; with kVersion at 1, a file declaring 2 is refused.
    if (version.toInt() > TReportDefinition::kVersion)
        r.fail(QStringLiteral("version"), QStringLiteral("a versão %1 não é lida por este programa (lê até a %2)")
                                              .arg(version.toInt())
                                              .arg(TReportDefinition::kVersion));

    TReportDefinition d;
    d.code = r.string(root, QStringLiteral("code"), {}, true);
    // An exact, case-sensitive comparison, which catches a file copied to another report's name
    // without changing its code.
    if (d.code != code)
        r.fail(QStringLiteral("code"), QStringLiteral("o arquivo é do relatório '%1'").arg(d.code));
    d.title = r.string(root, QStringLiteral("title"), {}, true);

    const QJsonObject query = r.object(root.value(QLatin1String("query")), QStringLiteral("query"));
    r.onlyKeys(query, QStringLiteral("query"), {"sql", "sqlOracle", "sqlMssql", "sqlIb"});
    // Only this list is mandatory. A dialect list that is left out stays empty, and
    // ReportDefinitionToJson then omits its key.
    d.sql = r.lines(query, QStringLiteral("sql"), QStringLiteral("query"), true);
    d.sqlOracle = r.lines(query, QStringLiteral("sqlOracle"), QStringLiteral("query"), false);
    d.sqlMssql = r.lines(query, QStringLiteral("sqlMssql"), QStringLiteral("query"), false);
    d.sqlIb = r.lines(query, QStringLiteral("sqlIb"), QStringLiteral("query"), false);

    const QJsonArray params = r.array(root, QStringLiteral("parameters"), {}, false);
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (int i = 0; i < params.size(); ++i) {
        const QString at = Reader::index(QStringLiteral("parameters"), i);
        if (!params[i].isString() || !identifier.match(params[i].toString()).hasMatch())
            r.fail(at, QStringLiteral("deveria ser o nome de um parâmetro"));
        const QString name = params[i].toString().toUpper();
        // Tested after the upper-casing, so "id" and "ID" count as the same parameter.
        if (d.parameters.contains(name))
            r.fail(at, QStringLiteral("o parâmetro %1 está declarado duas vezes").arg(name));
        d.parameters << name;
    }

    const QJsonArray groups = r.array(root, QStringLiteral("groups"), {}, false);
    for (int i = 0; i < groups.size(); ++i) {
        const QString at = Reader::index(QStringLiteral("groups"), i);
        const QJsonObject g = r.object(groups[i], at);
        r.onlyKeys(g, at, {"fields", "header", "footer", "columns"});
        TReportGroup group;
        const QJsonArray fields = r.array(g, QStringLiteral("fields"), at, true);
        // array only demands that the key is there; an empty list would leave the level with no
        // value to group by.
        if (fields.isEmpty())
            r.fail(Reader::join(at, "fields"), QStringLiteral("deveria ter ao menos um campo"));
        for (int f = 0; f < fields.size(); ++f) {
            // fieldName looks a key up in an object and so cannot take a list item; the same
            // pattern and upper-casing are applied here by hand.
            if (!fields[f].isString() || !identifier.match(fields[f].toString()).hasMatch())
                r.fail(Reader::index(Reader::join(at, "fields"), f), QStringLiteral("deveria ser o nome de um campo"));
            group.fields << fields[f].toString().toUpper();
        }
        group.header = r.string(g, QStringLiteral("header"), at, false);
        group.footer = r.string(g, QStringLiteral("footer"), at, false);
        const QJsonArray columns = r.array(g, QStringLiteral("columns"), at, false);
        for (int c = 0; c < columns.size(); ++c)
            group.columns << r.column(columns[c], Reader::index(Reader::join(at, "columns"), c), false);
        d.groups << group;
    }

    const QJsonArray columns = r.array(root, QStringLiteral("columns"), {}, true);
    if (columns.isEmpty())
        r.fail(QStringLiteral("columns"), QStringLiteral("deveria ter ao menos uma coluna"));
    for (int c = 0; c < columns.size(); ++c)
        d.columns << r.column(columns[c], Reader::index(QStringLiteral("columns"), c), true);
    // Passing the current value as the fallback keeps the struct's default when the key is
    // missing, while an explicit empty text replaces it. The page settings below follow the same
    // pattern.
    d.totalText = r.string(root, QStringLiteral("totalText"), {}, false, d.totalText);

    // Without "page" the definition keeps the TReportPageSetup defaults: A4, portrait, margins of
    // 10 mm.
    if (root.contains(QLatin1String("page"))) {
        const QJsonObject page = r.object(root.value(QLatin1String("page")), QStringLiteral("page"));
        r.onlyKeys(page, QStringLiteral("page"), {"paper", "orientation", "margins"});
        d.page.paper = r.string(page, QStringLiteral("paper"), QStringLiteral("page"), false, d.page.paper);
        if (!kPapers.contains(d.page.paper))
            r.fail(QStringLiteral("page.paper"),
                   QStringLiteral("papel \"%1\" desconhecido (%2)").arg(d.page.paper, kPapers.join(QStringLiteral(", "))));
        const QString orientation =
            r.string(page, QStringLiteral("orientation"), QStringLiteral("page"), false, QStringLiteral("portrait"));
        if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
            r.fail(QStringLiteral("page.orientation"), QStringLiteral("deveria ser portrait ou landscape"));
        d.page.landscape = orientation == QLatin1String("landscape");
        if (page.contains(QLatin1String("margins"))) {
            const QString at = QStringLiteral("page.margins");
            const QJsonObject m = r.object(page.value(QLatin1String("margins")), at);
            r.onlyKeys(m, at, {"left", "top", "right", "bottom"});
            // Each side is optional by itself: {"left": 20} changes the left margin and leaves the
            // others at 10. The accepted range is 0 to 100, ends included.
            d.page.marginLeft = r.number(m, QStringLiteral("left"), at, d.page.marginLeft, 0, 100);
            d.page.marginTop = r.number(m, QStringLiteral("top"), at, d.page.marginTop, 0, 100);
            d.page.marginRight = r.number(m, QStringLiteral("right"), at, d.page.marginRight, 0, 100);
            d.page.marginBottom = r.number(m, QStringLiteral("bottom"), at, d.page.marginBottom, 0, 100);
        }
    }
    return d;
}

TReportDefinition LoadReportDefinition(const QString &path, const QString &code)
{
    QFile file(path);
    // Opened without the Text flag, so line endings are not translated and the position in a
    // syntax error refers to the file's own bytes.
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("A definição do relatório de código '%1' (arquivo '%2') não pode ser lida: %3.")
                               .arg(code, QDir::toNativeSeparators(path), file.errorString()));
    return ParseReportDefinition(file.readAll(), path, code);
}

// Writes the current kVersion whatever version was read, since the struct does not hold it. Empty
// dialects, footers and group column lists are dropped because they read back as empty, whereas
// page and totalText are written even at their defaults, so a saved file does not depend on those
// defaults later.
QJsonObject ReportDefinitionToJson(const TReportDefinition &d)
{
    QJsonObject query{{"sql", toArray(d.sql)}};
    if (!d.sqlOracle.isEmpty())
        query.insert("sqlOracle", toArray(d.sqlOracle));
    if (!d.sqlMssql.isEmpty())
        query.insert("sqlMssql", toArray(d.sqlMssql));
    if (!d.sqlIb.isEmpty())
        query.insert("sqlIb", toArray(d.sqlIb));
    QJsonArray groups;
    for (const TReportGroup &g : d.groups) {
        QJsonArray columns;
        for (const TReportColumn &c : g.columns)
            columns.append(columnToJson(c));
        QJsonObject o{{"fields", toArray(g.fields)}, {"header", g.header}};
        if (!g.footer.isEmpty())
            o.insert("footer", g.footer);
        if (!columns.isEmpty())
            o.insert("columns", columns);
        groups.append(o);
    }
    QJsonArray columns;
    for (const TReportColumn &c : d.columns)
        columns.append(columnToJson(c));
    const QJsonObject margins{{"left", d.page.marginLeft}, {"top", d.page.marginTop}, {"right", d.page.marginRight},
                              {"bottom", d.page.marginBottom}};
    return QJsonObject{{"format", "erp-report"},
                       {"version", TReportDefinition::kVersion},
                       {"code", d.code},
                       {"title", d.title},
                       {"query", query},
                       {"parameters", toArray(d.parameters)},
                       {"groups", groups},
                       {"columns", columns},
                       {"totalText", d.totalText},
                       {"page", QJsonObject{{"paper", d.page.paper},
                                            {"orientation", d.page.landscape ? "landscape" : "portrait"},
                                            {"margins", margins}}}};
}

void SaveReportDefinition(const TReportDefinition &definition, const QString &path)
{
    // The callback runs before WriteFileAtomically returns, so capturing the definition by
    // reference is enough.
    WriteFileAtomically(path, [&](QIODevice &out) {
        out.write(QJsonDocument(ReportDefinitionToJson(definition)).toJson(QJsonDocument::Indented));
    });
}
