#pragma once
// Creates a screen the way the application object does: constructs it, stores it in the caller's
// instance variable, then runs its creation handler (FormCreate). If FormCreate fails, the screen
// is destroyed, the variable is set back to null and the failure goes on to the caller.
#include <utility>

template <class Screen, class... Args>
Screen *CreateForm(Screen *&instance, Args &&...args)
{
    instance = new Screen(std::forward<Args>(args)...);
    try {
        instance->RunFormCreate();
    } catch (...) {
        delete instance;
        instance = nullptr;
        throw;
    }
    return instance;
}
