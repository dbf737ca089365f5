// The resources that a program with a MainDialog has. Resource scripts read this too, hence the macros.
#pragma once

#define IDD_ABOUT 100
#define IDS_ABOUT_ITEM 101
#define IDD_MAIN 102
#define IDI_PROGRAM 128

#define IDC_STATIC (-1)
