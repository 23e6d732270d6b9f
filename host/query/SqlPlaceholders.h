#pragma once
// Named placeholders (":NAME") of an SQL text, found the way Qt SQL finds them when it binds
// values, so that the names checked here are exactly the names Qt will bind.
#include <QStringList>

// Distinct placeholder names without the colon, in order of first appearance, spelled as written.
// Text inside '...', "..." and `...` is skipped, and "[...]" too unless bracketsAreText (PostgreSQL,
// where brackets are array syntax); "::" (a PostgreSQL cast) is not a placeholder.
QStringList sqlPlaceholders(const QString &sql, bool bracketsAreText = false);
