/*
 * Passes the arguments to the desktop or the plain main routine, chosen by KX_DESKTOP at build
 * time.
 */
#include "MainRoutine.h"

#ifdef KX_DESKTOP
#include "DesktopMain.h"
int main(int argc, char** argv) {
    return KordavexDesktopMain(argc, argv);
}
#else
int main(int argc, char** argv) {
    return KordavexMain(argc, argv);
}
#endif
