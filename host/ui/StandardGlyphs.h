#pragma once
// Glyphs of the standard screens' buttons, drawn in code: each image holds the normal picture and,
// to its right, the disabled one (TButtonFlat's two glyph images), in the classic 16-colour palette.
#include <QImage>
#include <functional>

class QPainter;

// A two-state glyph of size x size pixels per state from a drawing of the normal state.
QImage TwoStateGlyph(int size, const std::function<void(QPainter &)> &draw);

QImage GlyphIncluir();     // a new sheet with a plus
QImage GlyphAlterar();     // a pencil on a sheet
QImage GlyphExcluir();     // a sheet with a red minus
QImage GlyphProcurar();    // binoculars
QImage GlyphVerificar();   // two arrows in a circle
QImage GlyphConfirmar();   // a green check mark
QImage GlyphCancelar();    // a red cross
QImage GlyphImprimir();    // a printer
QImage GlyphAjuda();       // a question mark
QImage GlyphFechar();      // an open door
QImage GlyphPesquisar();   // a magnifier (search buttons of the selection groups and lookups)
QImage GlyphSalvarOpcao(); // a floppy disk
QImage GlyphCarregarOpcao(); // an open folder
QImage GlyphDesfazer();    // a curved arrow back
QImage GlyphImportExport(); // a sheet with an arrow leaving it (the import/export action)
QImage GlyphVisualizar();  // a sheet under a magnifier
QImage GlyphEditarRelatorio(); // a sheet with a pencil and ruler lines
