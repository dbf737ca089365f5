// Shared by the code and the resource script.
#pragma once

#define ALPHA_WINDOW_TEMPLATE 1000
#define ALPHA_CHILD_TEMPLATE 1002
