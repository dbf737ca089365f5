// Plays a process that others may not end, as a service is to an ordinary user. Once it is so, it makes
// a file named after itself with ".ready" added, and runs until the machine is taken down.
#include <windows.h>

#include "platform/file.h"
#include "platform/process.h"

int main() {
    ACL nobody{};
    SECURITY_DESCRIPTOR descriptor{};
    InitializeAcl(&nobody, sizeof nobody, ACL_REVISION);
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, &nobody, FALSE);
    if (!SetKernelObjectSecurity(GetCurrentProcess(), DACL_SECURITY_INFORMATION, &descriptor)) {
        return 1;
    }
    vantrel::platform::WriteWholeFile(vantrel::platform::ExecutablePath() + ".ready", {});
    Sleep(INFINITE);
}
