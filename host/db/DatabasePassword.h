// Where a database password comes from: a file readable only by its owner, or an environment
// variable whose name the settings give. Never from the URL or a settings file in the clear.
#pragma once

#include <QString>

inline constexpr const char *kDefaultPasswordVariable = "ERP_DB_PASSWORD";

struct DatabasePasswordSource
{
    QString environmentVariable = QString::fromLatin1(kDefaultPasswordVariable);
    QString passwordFile;  // when set, wins over the variable; must not be readable by group/others
};

// The password (empty when neither source gives one). Throws DatabaseError when the password file
// is missing, unreadable or readable by group/others. databaseName is used only in messages.
QString resolveDatabasePassword(const DatabasePasswordSource &source, const QString &databaseName);
