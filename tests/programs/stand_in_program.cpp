// Plays an outside program that the product starts or ends. It writes its arguments, a line each, to
// a file named after itself with ".args" added; with "--stay" it then runs until it is ended.
#include <string>

#include "common/bytes.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    using namespace vantrel;
    std::string lines;
    for (int index = 1; index < argc; ++index) {
        lines.append(argv[index]).append("\n");
    }
    platform::WriteWholeFile(platform::ExecutablePath() + ".args", AsBytes(lines));
    if (lines == "--stay\n") {
        platform::Event().Wait();
    }
}
