/*
 * Stores the message as UTF-8 for what(), which message() decodes back.
 */
#include "host/db/DatabaseError.h"

DatabaseError::DatabaseError(const QString &message) : std::runtime_error(message.toStdString()) {}
