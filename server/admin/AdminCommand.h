// Command line of erp-admin, parsed apart from running it so that it can be tested.
#pragma once

#include "host/db/DatabasePassword.h"
#include "host/db/Schema.h"

#include <QString>
#include <QStringList>

struct AdminCommand
{
    QString action;  // "init", "demo", "version"
    QString url;
    DatabasePasswordSource password;
    DemoOptions demo;
};

// Throws std::invalid_argument with a Portuguese message on bad usage.
AdminCommand parseAdminCommand(const QStringList &arguments);
QString adminUsage();
// Runs the command; returns the text to print. Throws DatabaseError.
QString runAdminCommand(const AdminCommand &command);
