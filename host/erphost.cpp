// Identification of the host library, shown in the client's "Sobre" box and logs.
#include "host/erphost.h"

const char *ErpHostVersion() { return "0.1"; }
