// The controls of Tessmire's window. The resource script reads this too, hence the macros.
#pragma once

#include "ui/resource_ids.h"

#define IDC_START_SERVER 1000
#define IDC_STOP_SERVER 1001
#define IDC_INSTALL_WATCHDOG 1002
#define IDC_UNINSTALL_WATCHDOG 1003
#define IDC_INSTALL_SERVER 1004
#define IDC_UNINSTALL_SERVER 1005
#define IDC_START_WATCHDOG 1006
#define IDC_STOP_WATCHDOG 1007
#define IDC_VIEW_SERVICES 1008
#define IDC_VIEW_PROCESSES 1009
