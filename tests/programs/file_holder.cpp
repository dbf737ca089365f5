// Plays another program that holds a file open and lets nobody else open it. Once it holds the file
// that its argument names, it makes a file named after itself with ".ready" added, and runs until it
// is ended.
#include <windows.h>

#include "platform/file.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const HANDLE held =
        CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return 1;
    }
    vantrel::platform::WriteWholeFile(vantrel::platform::ExecutablePath() + ".ready", {});
    Sleep(INFINITE);
}
