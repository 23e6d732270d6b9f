#pragma once
// A modal screen shown under its creation routine's hourglass: while it is up the user works in
// it, so the arrow shows until it hides again. The screen calls Shown from its show event and
// Hidden from its hide event.
class TModalArrowCursor {
public:
    void Shown();
    void Hidden();

private:
    bool pushed_ = false;
};
