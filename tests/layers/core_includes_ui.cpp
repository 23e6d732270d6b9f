// Must not build: host/core may not use host/ui (tests/layers/CMakeLists.txt expects the failure).
#include "host/ui/QtInteraction.h"
