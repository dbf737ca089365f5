// Tessmire, which manages the second-level acceleration server and its watchdog through their scripts.
#include <windows.h>

#include "accelmgr/tessmire_dlg.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    vantrel::accelmgr::CTessmireDlg().RunModal();
    return 0;
}
