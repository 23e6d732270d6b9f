#pragma once
// The report designer of the standard report screen: runs a report, by its code, for printing,
// previewing, saving as a file or editing its definition. The report library installs the runner
// (and adds the designer's parameter events); without one, every action fails with a clear message.
#include <QObject>
#include <QString>
#include <functional>

enum class TReportAction { Print, Preview, SaveAs, Edit };

class TReportDesignerDialog : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(TReportDesignerDialog *designer, TReportAction action, const QString &reportCode)>;

    explicit TReportDesignerDialog(QObject *parent = nullptr) : QObject(parent) {}

    // The runner every designer uses (installed once by the report library).
    static void SetRunner(Runner runner);
    static bool HasRunner();

    // Runs the action on the report. Throws std::runtime_error when no report library is installed.
    void Run(TReportAction action, const QString &reportCode);
};
