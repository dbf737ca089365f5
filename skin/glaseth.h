/* Glaseth draws the windows of one thread of its host from a skin file. Call every function on that
 * thread. docs/skin.md lists the window kinds. */
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the current skin by the ".osk" file at `path` (in the system code page) and skins the thread's
 * present and future windows. 1 on success; 0 on failure. */
int __cdecl SkinLoad(const char* path);

/* Gives every window its own look back. Always 1. */
int __cdecl SkinUnLoad(void);

/* Controls with this id that are skinned from now on use the skin's extra element `resourceId`. */
void __cdecl BindRes2CtrlbyID(int resourceId, int controlId);

/* Gives a skinned dialog the extra element `resourceId` at once. 0 when the window is no skinned dialog. */
int __cdecl BindRes2CtrlbyHWND(int resourceId, HWND window);

/* Replace the window kinds, and the control ids, that are not skinned from now on. */
void __cdecl BuildUnSkinCtrlType(int count, const int* kinds);
void __cdecl BuildUnSkinCtrlID(int count, const int* ids);

/* While the flag is not 0, statics and tab controls that count as owner-drawn are skinned too. */
int __cdecl GetIsSkinOwnerDrawCtrl(void);
void __cdecl SetSkinOwnerCrawCtrl(int flag);

#ifdef __cplusplus
}
#endif
