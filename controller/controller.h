// Globals and procedures of the controller, shared by its source files.
#ifndef ROLVIK_CONTROLLER_H
#define ROLVIK_CONTROLLER_H

#include <windows.h>
#include <shellapi.h>

#include "controller_logic.h"
#include "protocol.h"

// The hook thread's report that the watched process has ended (wParam: its
// handle), posted to our own window only.
enum { UM_WATCHEDENDED = 1121 };
// Read-only, for tests and diagnosis, never sent by the library: wParam 0
// the threads in the table of hooked threads, 1 those refused since the
// start because it was full.
enum { UM_HOOKEDTHREADS = 1122 };
// Posted by the controller to its companion when the adjustment dialog
// opens (wParam 1) or closes (0): the companion answers its library's
// question from that, instead of a round trip to us on every notch.
enum { UM_ADJUSTSTATE = 1123 };

// Set during start-up and unchanged while running; one GUI thread uses them.
extern HINSTANCE hInst;
extern HWND hwndMain;
extern HMODULE hinstHook;
extern HHOOK hhkMsgHook;
extern HHOOK hhkCallHook;
extern HHOOK hhkLowLevel;  // 64-bit Windows only
extern NOTIFYICONDATAA nidTray;
extern Presentation presentation;
extern UINT uMsgTaskbarCreated;

// The open class adjustment dialog, or NULL; its procedure sets and clears it.
extern HWND hwndAdjustDlg;

// The lead-byte test of the system's ANSI code page (launcher.cpp), for the
// pure text rules.
bool IsAnsiLeadByte(unsigned char b);

// Start-up and shutdown (main.cpp).
ATOM RegisterControllerClass(HINSTANCE hInstance);
BOOL InitInstance(HINSTANCE hInstance, int nCmdShow);
void ShutdownController(void);
void RestoreTrayIcon(void);

// Window protocol (wndproc.cpp).
LRESULT CALLBACK ControllerWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void ShowCommandMenu(HWND hwnd);
void RefreshAdjustChecks(void);

// Applications of the other bitness, through a low-level mouse hook
// (lowlevel.cpp).
// Whether this system wants it (64-bit Windows); installed, checked and
// removed on the hook thread only.
bool WantsLowLevelHook(void);
void HookLowLevelHere(void);
void CheckLowLevelHook(void);
void RemoveLowLevelHook(void);
void ServeLowLevelMouse(WPARAM wParam, LPARAM lParam);
bool ServeTimer(WPARAM idTimer);

// The hook thread (hookthread.cpp): thread hooks into the GUI threads of
// our bitness, the low-level hook, the watch on the other process (its end
// is posted to hwndMain as uMsgWatchedEnded, wParam its handle).
bool StartHookThread(bool fThreadHooks, bool fCallWndProc, bool fLowLevel, UINT uMsgWatchedEnded);
bool HookThreadRunning(void);
void StopHookThread(void);
void HookThreadLowLevel(void);
void WatchProcess(HANDLE hProcess);
HHOOK AnyThreadHook(WPARAM which);
// First thing in every thread of ours that has windows or hooks.
void JoinMainThreadDesktop(void);
LRESULT HookedThreadCount(WPARAM which);

// Two processes on 64-bit Windows (main.cpp): true in the companion.
extern bool fCompanion;
// The other bitness is served by the controller's low-level hook.
extern bool fLowLevelFallback;
void OnWatchedEnded(HANDLE hProcess);
void TellCompanionAdjusting(bool fOpen);
// In the companion: what the controller last told of its dialog.
extern bool fControllerAdjusting;
void PostToController(UINT uMsg, WPARAM wParam);

// A text of the string table (ids IDS_*) into a buffer of cch bytes, cut to
// fit; empty when there is none (texts.cpp).
const char* LoadText(UINT idText, char* psz, int cch);

// Program launcher (launcher.cpp).
void LaunchConfigured(HWND hwnd, WPARAM nModifier);
void ActivateLaunched(HWND hwnd, WPARAM wParam, LPARAM lParam);

// Stores "FALSE" as a class switch's value, as the adjustment dialog does;
// false when the registry refused it (adjust_dialog.cpp).
bool StoreSwitchOff(const char* pszKey);

// Dialog procedures, opened modally on commands 105, 107 and 109.
INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LaunchSettingsDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AdjustDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

#endif
