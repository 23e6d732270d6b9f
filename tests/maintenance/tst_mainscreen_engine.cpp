// The main screen's end-to-end cases on a database server (ERP_TEST_ENGINE): skipped (77) without
// the engine's URL, a failure under CI=true.
#include "MainScreenSuite.h"

int main(int argc, char **argv)
{
    return RunMainScreenSuite<MainScreenSuite>(argc, argv, ERP_TEST_ENGINE);
}
