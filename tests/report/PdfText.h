// The text of a saved PDF as pdftotext lays it out, for comparing a report's output with its rows.
#pragma once

#include <QProcess>
#include <QString>
#include <optional>

// nullopt when pdftotext (poppler-utils) is not installed.
inline std::optional<QString> pdfText(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForStarted())
        return std::nullopt;
    pdftotext.waitForFinished(60000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}
