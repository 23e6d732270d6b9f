// Name of the host's shared database connection, opened by the client and used by the module's queries.
#pragma once

inline constexpr const char *kHostConnectionName = "dtbGeral";
