// Identification of the host library, shown in the client's "Sobre" box and logs.
#include "host/core/HostVersion.h"

const char *ErpHostVersion() { return "0.1"; }
