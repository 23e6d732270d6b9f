/*
 * A search button that lets the user pick a row of its data source through the modal-interaction
 * seam. A click and F9 in the associated edit lead to Pesquisar(), which asks OnBeforePesq, runs
 * the lookup, returns the focus and reports a choice to OnAfterPesq.
 */
#include "host/ui/TBtnPesquisa.h"

#include <QKeyEvent>

#include "host/core/CheckRoutines.h"
#include "host/data/TDataSource.h"
#include "host/core/ModalInteraction.h"
#include "host/ui/StandardGlyphs.h"

TBtnPesquisa::TBtnPesquisa(QWidget *parent) : TButtonFlat(parent)
{
    setHint(QStringLiteral("Pesquisar"));
    setGlyph(GlyphPesquisar());
    OnClick = [this](QObject *) { Pesquisar(); };
}

// The filter is taken off the old edit first, so F9 there no longer triggers this button; null
// just detaches.
void TBtnPesquisa::setAssociate(QWidget *edit)
{
    if (associate_)
        associate_->removeEventFilter(this);
    associate_ = edit;
    if (associate_)
        associate_->installEventFilter(this);
}

bool TBtnPesquisa::Pesquisar()
{
    bool proceed = true;
    if (OnBeforePesq)
        OnBeforePesq(this, proceed);
    if (!proceed)
        return false;
    TDataSet *dataSet = dataSource_ ? dataSource_->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        MensErro(emptyError_.isEmpty() ? QStringLiteral("Não há registros para pesquisar.") : emptyError_, true);
    const bool chosen = Interaction().chooseOne(dataSource_, title_);
    // Focus returns to the edit even after a cancel, and before OnAfterPesq, so that handler can
    // still move it elsewhere.
    if (associate_)
        associate_->setFocus(Qt::OtherFocusReason);
    if (chosen && OnAfterPesq)
        OnAfterPesq(this);
    return chosen;
}

bool TBtnPesquisa::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == associate_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F9 && isEnabled()) {
        // Returning true keeps F9 from reaching the edit. With the button disabled the key passes
        // on as usual.
        click();
        return true;
    }
    return TButtonFlat::eventFilter(watched, event);
}
