#pragma once
// The application-wide cursor (the hourglass of the creation routines). Calls nest: each
// SetAppCursorHourglass needs its RestoreAppCursor; the guard pairs them even when an exception passes.

void SetAppCursorHourglass();
void RestoreAppCursor();

class AppCursorGuard {
public:
    AppCursorGuard() { SetAppCursorHourglass(); }
    ~AppCursorGuard() { RestoreAppCursor(); }
    AppCursorGuard(const AppCursorGuard &) = delete;
    AppCursorGuard &operator=(const AppCursorGuard &) = delete;
};
