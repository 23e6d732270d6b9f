/*
 * Turns a report definition into text in form controls and back into its JSON file.
 * EditReportDefinition loads the definition, or starts a new one, and runs the dialog, whose
 * constructor builds the controls and then fills them. On save, the controls become JSON, the JSON
 * is parsed into a definition, that definition's query is opened as a trial, and only then is the
 * file written. ruleText and ruleJson are the two directions of one small text format, and fill()
 * and Edited() share the grids' column order, so each pair has to change together.
 */
#include "host/report/TReportEditDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "host/core/EAbort.h"
#include "host/db/HostConnection.h"
#include "host/query/TADOIBQuery.h"
#include "host/query/TParam.h"
#include "host/report/ReportDesigner.h"
#include "host/report/ReportError.h"
#include "host/report/ReportQuery.h"
#include "host/report/ReportsFolder.h"
#include "host/core/ModalInteraction.h"

namespace {

// Lines are not wrapped, so one line on screen is one entry of the array that Edited() makes by
// splitting at newlines. The style hint lets Qt choose another fixed-width font where the named
// one is not installed.
QPlainTextEdit *sqlEditor(QWidget *parent, const char *name, const QString &accessible)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessible);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    edit->setFont(mono);
    return edit;
}

// The word goes into the grid and from there unchanged into the JSON "align" value, so it must be
// one that ParseReportDefinition takes. Left leaves the switch and shares the final return.
QString alignText(TReportAlign align)
{
    switch (align) {
    case TReportAlign::Center: return QStringLiteral("center");
    case TReportAlign::Right: return QStringLiteral("right");
    case TReportAlign::Left: break;
    }
    return QStringLiteral("left");
}

// "plain", "registration-number:TYPEFIELD" or "map:F=Física;J=Jurídica".
QString ruleText(const TReportDisplayRule &rule)
{
    switch (rule.kind) {
    case TReportDisplayRule::Kind::Plain: return QStringLiteral("plain");
    case TReportDisplayRule::Kind::RegistrationNumber: return QStringLiteral("registration-number:") + rule.typeField;
    case TReportDisplayRule::Kind::Map: {
        QStringList pairs;
        for (auto it = rule.values.begin(); it != rule.values.end(); ++it)
            pairs << it.key() + QLatin1Char('=') + it.value();
        return QStringLiteral("map:") + pairs.join(QLatin1Char(';'));
    }
    }
    return QStringLiteral("plain");
}

// Reverse of ruleText. The text is cut at the first colon only, so later colons stay in the rest:
// "map:F=Física;J=Jurídica" gives the rule "map" and the rest "F=Física;J=Jurídica". Blank text
// means "plain"; an unknown rule name is passed on as typed, for the loader to judge.
QJsonObject ruleJson(const QString &text)
{
    const QString rule = text.section(QLatin1Char(':'), 0, 0).trimmed();
    const QString rest = text.section(QLatin1Char(':'), 1);
    if (rule == QLatin1String("registration-number"))
        return {{"rule", rule}, {"typeField", rest.trimmed()}};
    if (rule == QLatin1String("map")) {
        QJsonObject values;
        // Empty parts are skipped, so a trailing ';' adds no pair. Each pair is cut at its first
        // '=', so "F=a=b" maps F to "a=b", and when a key is repeated the last value stays.
        for (const QString &pair : rest.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            values.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        return {{"rule", rule}, {"values", values}};
    }
    return {{"rule", rule.isEmpty() ? QStringLiteral("plain") : rule}};
}

QTableWidget *grid(QWidget *parent, const char *name, const QString &accessible, const QStringList &headers)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(QLatin1String(name));
    table->setAccessibleName(accessible);
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// A cell that was never filled has no item, as in a row just added with Incluir; it reads as empty
// text instead of a null pointer.
QString cell(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

// The table must already have its object name, because the buttons' names are built from it:
// mid(3) drops "grd", so "grdColunas" gives "btnIncluirColunas" and "btnExcluirColunas".
QHBoxLayout *rowButtons(QWidget *parent, QTableWidget *table, const QString &what)
{
    auto *layout = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Incluir"), parent);
    add->setObjectName(QStringLiteral("btnIncluir") + table->objectName().mid(3));
    add->setAccessibleName(QStringLiteral("Incluir %1").arg(what));
    auto *remove = new QPushButton(QStringLiteral("Excluir"), parent);
    remove->setObjectName(QStringLiteral("btnExcluir") + table->objectName().mid(3));
    remove->setAccessibleName(QStringLiteral("Excluir %1").arg(what));
    // The table is the context object of the connection, so the captured pointer is not used after
    // the table is gone. The new row becomes the current one, ready for typing and for Excluir.
    QObject::connect(add, &QPushButton::clicked, table, [table] {
        table->insertRow(table->rowCount());
        table->setCurrentCell(table->rowCount() - 1, 0);
    });
    QObject::connect(remove, &QPushButton::clicked, table, [table] {
        // currentRow() is -1 when no cell is current, and then nothing is removed.
        if (table->currentRow() >= 0)
            table->removeRow(table->currentRow());
    });
    layout->addWidget(add);
    layout->addWidget(remove);
    layout->addStretch();
    return layout;
}

} // namespace

// The definition is copied into original_, so edits do not reach the caller's object. Child
// widgets belong to their Qt parents and need no delete here.
TReportEditDialog::TReportEditDialog(const TReportDefinition &definition, const QString &path,
                                     const QString &connectionName, std::function<bool(QString &)> askTitle,
                                     QWidget *parent)
    : QDialog(parent), original_(definition), path_(path), connectionName_(connectionName),
      askTitle_(std::move(askTitle))
{
    setObjectName(QStringLiteral("frmEditarRelatorio"));
    setWindowTitle(QStringLiteral("Editar relatório %1").arg(definition.code));
    setAccessibleName(windowTitle());
    resize(820, 600);

    auto *top = new QFormLayout;
    auto *titleRow = new QHBoxLayout;
    edtTitulo = new QLineEdit(this);
    edtTitulo->setObjectName(QStringLiteral("edtTitulo"));
    edtTitulo->setAccessibleName(QStringLiteral("Título do relatório"));
    btnNovoTitulo = new QPushButton(QStringLiteral("Novo título..."), this);
    btnNovoTitulo->setObjectName(QStringLiteral("btnNovoTitulo"));
    btnNovoTitulo->setAccessibleName(QStringLiteral("Informar novo título"));
    titleRow->addWidget(edtTitulo, 1);
    titleRow->addWidget(btnNovoTitulo);
    top->addRow(QStringLiteral("Título:"), titleRow);
    edtParametros = new QLineEdit(this);
    edtParametros->setObjectName(QStringLiteral("edtParametros"));
    edtParametros->setAccessibleName(QStringLiteral("Parâmetros declarados, separados por vírgula"));
    top->addRow(QStringLiteral("Parâmetros:"), edtParametros);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pgcEditar"));
    auto *queryTab = new QTabWidget(tabs);
    queryTab->setObjectName(QStringLiteral("pgcConsulta"));
    memSql = sqlEditor(queryTab, "memSql", QStringLiteral("Consulta padrão"));
    memSqlOracle = sqlEditor(queryTab, "memSqlOracle", QStringLiteral("Consulta Oracle"));
    memSqlMssql = sqlEditor(queryTab, "memSqlMssql", QStringLiteral("Consulta Microsoft SQL Server"));
    memSqlIb = sqlEditor(queryTab, "memSqlIb", QStringLiteral("Consulta InterBase"));
    queryTab->addTab(memSql, QStringLiteral("Padrão"));
    queryTab->addTab(memSqlOracle, QStringLiteral("Oracle"));
    queryTab->addTab(memSqlMssql, QStringLiteral("SQL Server"));
    queryTab->addTab(memSqlIb, QStringLiteral("InterBase"));
    tabs->addTab(queryTab, QStringLiteral("Consulta"));

    auto *columnsPage = new QWidget(tabs);
    auto *columnsLayout = new QVBoxLayout(columnsPage);
    grdColunas = grid(columnsPage, "grdColunas", QStringLiteral("Colunas do relatório"),
                      {QStringLiteral("Campo"), QStringLiteral("Título"), QStringLiteral("Largura (mm)"),
                       QStringLiteral("Alinhamento"), QStringLiteral("Exibição")});
    columnsLayout->addWidget(grdColunas);
    columnsLayout->addLayout(rowButtons(columnsPage, grdColunas, QStringLiteral("coluna")));
    tabs->addTab(columnsPage, QStringLiteral("Colunas"));

    auto *groupsPage = new QWidget(tabs);
    auto *groupsLayout = new QVBoxLayout(groupsPage);
    grdGrupos = grid(groupsPage, "grdGrupos", QStringLiteral("Grupos do relatório"),
                     {QStringLiteral("Campos"), QStringLiteral("Cabeçalho"), QStringLiteral("Rodapé")});
    groupsLayout->addWidget(grdGrupos);
    groupsLayout->addLayout(rowButtons(groupsPage, grdGrupos, QStringLiteral("grupo")));
    tabs->addTab(groupsPage, QStringLiteral("Grupos"));

    auto *buttons = new QDialogButtonBox(this);
    btnSalvar = buttons->addButton(QStringLiteral("Salvar"), QDialogButtonBox::AcceptRole);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnSalvar->setAccessibleName(QStringLiteral("Validar e salvar a definição"));
    btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setAccessibleName(QStringLiteral("Cancelar a edição"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);

    // Salvar is tied to save() and not to accept(): the button's role alone does not close the
    // dialog, so it stays open when the definition is refused.
    connect(btnSalvar, &QPushButton::clicked, this, [this] { save(); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnNovoTitulo, &QPushButton::clicked, this, [this] {
        QString title = edtTitulo->text();
        // An empty std::function would throw when called, hence the first test. The title goes in
        // as the present text and comes back changed; on cancel the edit box is left alone.
        if (askTitle_ && askTitle_(title))
            edtTitulo->setText(title);
    });
    // Has to come last, since it writes into the controls created above.
    fill();
}

// Lists are joined into one text here and split again in Edited(): parameters with ", ", query
// lines with a newline.
void TReportEditDialog::fill()
{
    const TReportDefinition &d = original_;
    edtTitulo->setText(d.title);
    edtParametros->setText(d.parameters.join(QStringLiteral(", ")));
    memSql->setPlainText(d.sql.join(QLatin1Char('\n')));
    memSqlOracle->setPlainText(d.sqlOracle.join(QLatin1Char('\n')));
    memSqlMssql->setPlainText(d.sqlMssql.join(QLatin1Char('\n')));
    memSqlIb->setPlainText(d.sqlIb.join(QLatin1Char('\n')));
    // The row count is set before the cells, because setItem() does nothing for a row the table
    // does not have.
    grdColunas->setRowCount(int(d.columns.size()));
    for (int r = 0; r < d.columns.size(); ++r) {
        const TReportColumn &c = d.columns[r];
        // This order is the order of the grid's headers and of the column numbers 0 to 4 read in
        // Edited(). The width is written with a decimal point whatever the locale.
        const QStringList values{c.field, c.title, QString::number(c.width), alignText(c.align), ruleText(c.display)};
        for (int col = 0; col < values.size(); ++col)
            grdColunas->setItem(r, col, new QTableWidgetItem(values[col]));
    }
    grdGrupos->setRowCount(int(d.groups.size()));
    for (int r = 0; r < d.groups.size(); ++r) {
        const TReportGroup &g = d.groups[r];
        const QStringList values{g.fields.join(QStringLiteral(", ")), g.header, g.footer};
        for (int col = 0; col < values.size(); ++col)
            grdGrupos->setItem(r, col, new QTableWidgetItem(values[col]));
    }
}

// Starts from the JSON of original_ and replaces the title, query, parameters, columns and groups,
// so top-level values that have no control here are carried over. Text the parser refuses makes
// this throw, so a caller gets either a checked definition or an exception.
TReportDefinition TReportEditDialog::Edited() const
{
    // Through the file format, so that the loader's checks (and messages) apply to what was typed.
    QJsonObject json = ReportDefinitionToJson(original_);
    json.insert("title", edtTitulo->text());
    // A blank editor gives an empty array. Without the test, splitting an empty text would give
    // one empty line, and the query would look as if it had content.
    auto lines = [](const QPlainTextEdit *edit) {
        QJsonArray a;
        const QString text = edit->toPlainText();
        if (!text.trimmed().isEmpty())
            for (const QString &line : text.split(QLatin1Char('\n')))
                a.append(line);
        return a;
    };
    QJsonObject query{{"sql", lines(memSql)}};
    // The query object is built anew, so clearing a dialect's editor removes its key. "sql" is
    // written even when it is empty.
    for (auto [key, edit] : {std::pair{"sqlOracle", memSqlOracle}, std::pair{"sqlMssql", memSqlMssql},
                             std::pair{"sqlIb", memSqlIb}})
        if (!edit->toPlainText().trimmed().isEmpty())
            query.insert(QLatin1String(key), lines(edit));
    json.insert("query", query);
    QJsonArray params;
    // "A, B,,C" gives A, B and C: empty parts are dropped and the spaces around the names trimmed.
    for (const QString &p : edtParametros->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
        params.append(p.trimmed());
    json.insert("parameters", params);

    QJsonArray columns;
    // Columns are rebuilt from the grid from top to bottom, so the row order becomes the column
    // order in the file. A blank alignment counts as "left", so a new row can leave it out.
    for (int r = 0; r < grdColunas->rowCount(); ++r) {
        QJsonObject c{{"field", cell(grdColunas, r, 0)}, {"title", cell(grdColunas, r, 1)},
                      {"align", cell(grdColunas, r, 3).isEmpty() ? QStringLiteral("left") : cell(grdColunas, r, 3)},
                      {"display", ruleJson(cell(grdColunas, r, 4))}};
        bool ok = false;
        const double width = cell(grdColunas, r, 2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok)
            c.insert("width", width);
        else
            c.insert("width", cell(grdColunas, r, 2)); // refused by the loader with the column's place
        columns.append(c);
    }
    json.insert("columns", columns);

    // The old groups must be read before "groups" is replaced below; up to here json still holds
    // those of original_.
    const QJsonArray previousGroups = json.value(QLatin1String("groups")).toArray();
    QJsonArray groups;
    for (int r = 0; r < grdGrupos->rowCount(); ++r) {
        QJsonArray fields;
        for (const QString &f : cell(grdGrupos, r, 0).split(QLatin1Char(','), Qt::SkipEmptyParts))
            fields.append(f.trimmed());
        QJsonObject g{{"fields", fields}, {"header", cell(grdGrupos, r, 1)}};
        if (!cell(grdGrupos, r, 2).isEmpty())
            g.insert("footer", cell(grdGrupos, r, 2));
        // The level's CSV columns are kept from the file for the same level.
        if (r < previousGroups.size() && previousGroups[r].toObject().contains(QLatin1String("columns")))
            g.insert("columns", previousGroups[r].toObject().value(QLatin1String("columns")));
        groups.append(g);
    }
    json.insert("groups", groups);
    // The code has no control in the dialog, so the original one is passed on.
    return ParseReportDefinition(QJsonDocument(json).toJson(), path_, original_.code);
}

// The order is what protects the file: parsing and the trial query come before the write, and an
// exception from either leaves both the file and original_ as they were.
void TReportEditDialog::ValidateAndSave()
{
    const TReportDefinition edited = Edited();
    // Every declared parameter "T": the query must prepare and run as the report will run it.
    OpenReportQuery(edited, connectionName_, [](TReportParams &params, bool &) {
        for (int i = 0; i < params.Count(); ++i)
            params.Items(i)->setAsString(QStringLiteral("T"));
    });
    SaveReportDefinition(edited, path_);
    // Set after the write, so that a later Edited() builds on what was saved.
    original_ = edited;
}

// accept() is reached only when everything before it succeeded. EAbort ends the attempt without a
// message, while other standard exceptions are shown; in both cases the dialog stays open with the
// typed text.
void TReportEditDialog::save()
{
    try {
        ValidateAndSave();
        accept();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        Interaction().message(TMsgDlgType::mtError, QString::fromUtf8(e.what()));
    }
}

// Exceptions from loading the file are not caught here and reach the caller.
void EditReportDefinition(const TReportRun &run)
{
    const QString folder = run.folder.isEmpty() ? ReportsFolder() : run.folder;
    const QString path = ReportDefinitionPath(folder, run.reportCode);
    // Holds run by reference, and the dialog keeps a copy of this lambda. That works because
    // exec() below returns before run goes out of scope.
    auto askTitle = [&run](QString &title) {
        return Interaction().askText(ReportText(run, QStringLiteral("NovoCaption"), QStringLiteral("Título do relatório")),
                                     ReportText(run, QStringLiteral("NovoPrompt"),
                                                QStringLiteral("Informe o título do relatório:")),
                                     title);
    };
    TReportDefinition definition;
    if (QFileInfo::exists(path)) {
        definition = LoadReportDefinition(path, run.reportCode);
    } else {
        // A report without a file yet starts as a new definition under a title the user gives.
        QString title;
        // A cancel or a title of spaces only ends the action before any dialog opens, and no file
        // is created.
        if (!askTitle(title) || title.trimmed().isEmpty())
            return;
        definition.code = run.reportCode;
        definition.title = title.trimmed();
    }
    const QString connection = run.connectionName.isEmpty() ? QString::fromLatin1(kHostConnectionName) : run.connectionName;
    TReportEditDialog dialog(definition, path, connection, askTitle, run.parent);
    // The result is not needed: when the dialog was accepted, the file has already been written.
    dialog.exec();
}
