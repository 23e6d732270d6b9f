/*
 * Forwards the host's plain-name call to the main screen's creation routine.
 */
#include "module/IniProc.h"

#include "module/CriaFornCmpExtra.h"

extern "C" __attribute__((visibility("default"))) void IniProc()
{
    CriaFornCmpExtra();
}
