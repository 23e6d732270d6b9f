#include "host/ui/ModalInteraction.h"

#include "host/ui/QtInteraction.h"

namespace {

std::unique_ptr<ModalInteraction> &installed()
{
    static std::unique_ptr<ModalInteraction> impl;
    return impl;
}

} // namespace

ModalInteraction &Interaction()
{
    // Until the application or a test installs one, the real dialogs answer.
    if (!installed())
        installed() = std::make_unique<QtInteraction>();
    return *installed();
}

std::unique_ptr<ModalInteraction> SetInteraction(std::unique_ptr<ModalInteraction> impl)
{
    std::unique_ptr<ModalInteraction> previous = std::move(installed());
    installed() = std::move(impl);
    return previous;
}
