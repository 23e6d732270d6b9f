#pragma once
// A report definition: one versioned JSON file per report code in the reports folder
// (docs/reports.md has the format). It holds the title, the query per dialect, the declared
// parameters, the group levels, the columns with their display rules and the page setup.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

enum class TReportAlign { Left, Center, Right };

// How a column's stored value becomes the text the report shows.
struct TReportDisplayRule {
    enum class Kind { Plain, RegistrationNumber, Map };
    Kind kind = Kind::Plain;
    QString typeField;             // RegistrationNumber: the field holding the registration type
    QMap<QString, QString> values; // Map: stored value -> text; a value not listed shows empty
};

struct TReportColumn {
    QString field;
    QString title;
    double width = 30;  // millimetres
    TReportAlign align = TReportAlign::Left;
    TReportDisplayRule display;
};

// A group level: rows with equal values in fields form one group, opened by its header and
// closed by its footer. Texts take {FIELD} from the group's first row and {count} (footer only)
// for the group's number of rows.
struct TReportGroup {
    QStringList fields;
    QString header;
    QString footer;
    QVector<TReportColumn> columns; // what the CSV adds for this level ahead of the detail columns
};

struct TReportPageSetup {
    QString paper = QStringLiteral("A4"); // A4, A3, Letter, Legal
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10; // millimetres
};

struct TReportDefinition {
    static constexpr int kVersion = 1;

    QString code;
    QString title;
    QStringList sql, sqlOracle, sqlMssql, sqlIb; // query text per dialect, as lines
    QStringList parameters;
    QVector<TReportGroup> groups;
    QVector<TReportColumn> columns;
    QString totalText = QStringLiteral("Total geral: {count}"); // closing line, {count} = every row
    TReportPageSetup page;

    // Every field the report reads from the query's rows.
    QStringList UsedFields() const;
};

// The file of a report code in a folder: <folder>/<code>.json.
QString ReportDefinitionPath(const QString &folder, const QString &code);

// Reads and checks a definition. Throws EReportError naming the file and the fault. code is the
// report code the file must declare.
TReportDefinition LoadReportDefinition(const QString &path, const QString &code);
// The same checks over a JSON text (the editor validates before saving); origin names the file.
TReportDefinition ParseReportDefinition(const QByteArray &json, const QString &origin, const QString &code);

QJsonObject ReportDefinitionToJson(const TReportDefinition &definition);
// Writes the definition atomically: the previous file stays whole until the new one is complete.
// Throws EReportError when it cannot.
void SaveReportDefinition(const TReportDefinition &definition, const QString &path);
