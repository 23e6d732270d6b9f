#pragma once
// The report designer of the standard report screen: runs a report, by its code, for printing,
// previewing, saving as a file or editing its definition, through the report library
// (host/report). Before the report query runs it raises OnBeforeGetQueryParams with the query's
// parameters. A runner installed with SetRunner takes the library's place (tests).
#include <QObject>
#include <QString>
#include <functional>

#include "host/report/TReportAction.h"
#include "host/report/TReportParams.h"

class TMessages;

class TReportDesignerDialog : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(TReportDesignerDialog *designer, TReportAction action, const QString &reportCode)>;

    explicit TReportDesignerDialog(QObject *parent = nullptr) : QObject(parent) {}

    // Before-get-query-parameters event: the report query's parameter collection and a Boolean
    // by reference.
    TBeforeGetQueryParams OnBeforeGetQueryParams;
    // The screen's message table, for the library's texts (Arq_Rel_Err, NovoCaption, NovoPrompt).
    TMessages *Messages = nullptr;
    // Reports folder and database connection; empty: the client setting and the host's connection.
    QString ReportsFolder;
    QString ConnectionName;

    // A runner in place of the report library for every designer; nullptr puts the library back.
    static void SetRunner(Runner runner);
    static bool HasRunner();

    // Runs the action on the report (the installed runner, else the report library). Failures
    // are exceptions: EAbort after a message, EReportError with its text.
    void Run(TReportAction action, const QString &reportCode);
};
