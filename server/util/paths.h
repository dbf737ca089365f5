// The server's own folders. Each is absolute and ends with a backslash. Any thread may ask.
#pragma once

#include <string>

namespace vantrel {

// The executable's folder, which holds the settings, the database, the rules and the web pages.
std::string ProgramDir();
// Stored metafiles and progress files.
std::string SeedDir();
std::string LogDir();
// The path of "main.ini".
std::string MainIniPath();

// Gives a test a program folder of its own.
void SetProgramDir(std::string folder);

}  // namespace vantrel
