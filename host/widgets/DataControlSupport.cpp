/*
 * Any answer other than mrYes counts as a refusal to delete.
 */
#include "host/widgets/DataControlSupport.h"

#include "host/core/ModalInteraction.h"

bool ConfirmRecordDelete() {
    return Interaction().message(TMsgDlgType::mtConfirmation, QStringLiteral("Excluir o registro?"))
           == TModalResult::mrYes;
}
