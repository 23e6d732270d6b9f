#include "host/widgets/DataControlSupport.h"

#include "host/ui/ModalInteraction.h"

bool ConfirmRecordDelete() {
    return Interaction().message(TMsgDlgType::mtConfirmation, QStringLiteral("Excluir o registro?"))
           == TModalResult::mrYes;
}
