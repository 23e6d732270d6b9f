#pragma once
// A report that cannot be run, saved or printed: the message says, in Portuguese, which report or
// file and what is wrong. Shown to the user as it stands.
#include <stdexcept>
#include <QString>

class EReportError : public std::runtime_error {
public:
    explicit EReportError(const QString &message) : std::runtime_error(message.toUtf8().toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};
