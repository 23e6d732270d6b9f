#pragma once
// The module's entry routine, exported under its plain name for the host (QLibrary::resolve).
extern "C" void IniProc();
