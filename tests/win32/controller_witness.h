// Questions that controller_witness.dll answers inside the thread it hooks.
// Each is a registered message sent to a window of that thread, wParam the
// window that receives the answer (WM_COPYDATA, dwData INSPECT_REPLY_MAGIC,
// lines of text).
#ifndef ROLVIK_TESTS_CONTROLLER_INSPECT_H
#define ROLVIK_TESTS_CONTROLLER_INSPECT_H

// The system menu of the window the message is sent to.
#define INSPECT_MSG_SYSTEM_MENU "RolvikInspectSystemMenu"
// The pop-up menu this thread shows now: its rectangle, whether it is the
// system menu of the window the message is sent to, and its items.
#define INSPECT_MSG_POPUP_MENU "RolvikInspectPopupMenu"
// GetIconInfo of the handle in lParam, in this process.
#define INSPECT_MSG_ICON_INFO "RolvikInspectIconInfo"
// The texts of every tool of this thread's tooltip windows.
#define INSPECT_MSG_TIPS "RolvikInspectTips"

#define INSPECT_HOOK_PROC "InspectCallWndProc"
#define INSPECT_DLL "controller_witness.dll"
#define INSPECT_REPLY_MAGIC 0x52494E53u

#endif
