#pragma once
// Two-state glyphs (normal image, then disabled image, side by side) of the toolbar buttons
// the main screen adds. Drawn in the 16-colour palette, without antialiasing.
#include <QImage>

QImage GlyphFiltro();      // 36 x 18: a funnel
QImage GlyphAutomatico();  // 32 x 16: a sheet with a lightning bolt
QImage GlyphExportar();    // 32 x 16: a sheet with an arrow leaving it
