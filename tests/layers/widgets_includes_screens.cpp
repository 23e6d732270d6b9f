// Must not build: host/widgets may not use host/screens (tests/layers/CMakeLists.txt expects the failure).
#include "host/screens/TfrmPadraoGrid.h"
