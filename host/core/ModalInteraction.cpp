/*
 * Keeps one process-wide dialog implementation and the factory for its default in function-local
 * statics, so either can be set during static initialisation, whatever the order of other globals.
 */
#include "host/core/ModalInteraction.h"

#include <stdexcept>

namespace {

std::unique_ptr<ModalInteraction> &installed()
{
    static std::unique_ptr<ModalInteraction> impl;
    return impl;
}

std::unique_ptr<ModalInteraction> (*&defaultFactory())()
{
    static std::unique_ptr<ModalInteraction> (*create)() = nullptr;
    return create;
}

} // namespace

ModalInteraction &Interaction()
{
    // The factory runs at the first call that finds the slot empty, which includes a call after
    // null was installed.
    if (!installed()) {
        if (!defaultFactory())
            throw std::logic_error("no modal interaction installed");
        installed() = defaultFactory()();
    }
    return *installed();
}

std::unique_ptr<ModalInteraction> SetInteraction(std::unique_ptr<ModalInteraction> impl)
{
    std::unique_ptr<ModalInteraction> previous = std::move(installed());
    installed() = std::move(impl);
    return previous;
}

void SetDefaultInteraction(std::unique_ptr<ModalInteraction> (*create)())
{
    defaultFactory() = create;
}
