#pragma once
// Creation routines of the companion screens the main screen opens. Each is defined in its screen's
// folder; the references are weak so that the module links while a screen is not yet part of the
// build, and a command whose screen is absent stays disabled (CompanionAvailable).
#include <QString>

#include "automatic/CriaAutFornCmpExtra.h"
#include "filter/CriaFiltroFornCmpExtra.h"

bool CriaFiltroFornCmpExtra() __attribute__((weak));
void CriaExporta() __attribute__((weak));
void CriaRelFornCmpExtra() __attribute__((weak));

enum class TCompanionScreen { Filtro, Automatico, Exportar, Relatorio };

inline bool CompanionAvailable(TCompanionScreen screen)
{
    switch (screen) {
    case TCompanionScreen::Filtro: return &CriaFiltroFornCmpExtra != nullptr;
    case TCompanionScreen::Automatico: return true;
    case TCompanionScreen::Exportar: return &CriaExporta != nullptr;
    case TCompanionScreen::Relatorio: return &CriaRelFornCmpExtra != nullptr;
    }
    return false;
}
