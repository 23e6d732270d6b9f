// Builds: host/ui may use host/data, so the refusals next to it come from the layering alone.
#include "host/data/TDataSource.h"
