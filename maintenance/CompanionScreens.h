#pragma once
// Creation routines of the companion screens the main screen opens, each defined in its screen's folder.
#include "automatic/CriaAutFornCmpExtra.h"
#include "export/CriaExporta.h"
#include "filter/CriaFiltroFornCmpExtra.h"
#include "history/CriaHistFornCmpExtra.h"
#include "report/CriaRelFornCmpExtra.h"
