#pragma once
// What closing a screen does, as its FormClose handler decides: nothing (the screen stays open),
// hide it (the object lives on), release it, or minimise it.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
