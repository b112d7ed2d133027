// Globals and procedures of the controller, shared by its source files.
#ifndef ROLVIK_CONTROLLER_H
#define ROLVIK_CONTROLLER_H

#include <windows.h>
#include <shellapi.h>

#include "controller_logic.h"
#include "protocol.h"

// What runs where. The controller is one process on Windows 95, NT 4.0 and
// 32-bit Windows (its window's thread and nothing else), and on 64-bit
// Windows one of two: the controller the user started and its companion,
// the other flavor's Rolvik.exe, each serving the applications of its own
// bitness (companion.cpp holds the machinery of the two).
//
//  process     thread          does                                  writes (reads)
//  controller  window          tray, menu, dialogs, the protocol's   hwndMain, hwndAdjustDlg, the
//  and                         answers, launches, the companion      tray, the link, the marker,
//  companion                   link and its timers                   the low-level duties
//                                                                    (hhkMsgHook, hhkCallHook)
//              hook            thread hooks into every GUI thread    its thread table, the "any
//                              of its bitness, learnt from           thread hook" answers
//                              WinEvents and a walk, swept each s    (hinstHook)
//              watcher         waits for the other process's end,    nothing: posts
//                              posts it to the window                UM_WATCHEDENDED
//  controller  low-level       the low-level mouse hook and its      hhkLowLevel, the hook's
//  only                        check; passes events on, nothing      last call (the duties)
//                              else (while the companion is away,
//                              or a process nobody can ask exists)
//              serving         serves those events of the other      the pan, the process kinds
//                              bitness with its own window           (the fallback's flag)
//
// Every wait of the window's thread answers sent messages (wait.cpp): the
// library sends to that thread, and each application waits meanwhile.

// Reports of our own threads and processes, posted to our window only.
// UM_WATCHEDENDED: the watched process has ended (wParam: its handle).
// UM_COMPANIONREADY: from the companion once its hooks are in (wParam: its
// window). UM_UNASKABLESEEN: from the hook thread, a window of a process
// whose bitness nobody can ask.
enum { UM_WATCHEDENDED = 1121, UM_COMPANIONREADY = 1124, UM_UNASKABLESEEN = 1125 };
// Read-only, for tests and diagnosis, never sent by the library: wParam 0
// the threads in the table of hooked threads, 1 those refused since the
// start because it was full.
enum { UM_HOOKEDTHREADS = 1122 };
// Posted by the controller to its companion when the adjustment dialog
// opens (wParam 1) or closes (0): the companion answers its library's
// question from that, instead of a round trip to us on every notch.
enum { UM_ADJUSTSTATE = 1123 };

// Set during start-up on the window's thread; read by the others (the table).
extern HINSTANCE hInst;
// The window's thread, taken first thing in WinMain.
extern DWORD idMainThread;
extern HWND hwndMain;
extern HMODULE hinstHook;
extern HHOOK hhkMsgHook;
extern HHOOK hhkCallHook;
extern NOTIFYICONDATAA nidTray;
extern Presentation presentation;
extern UINT uMsgTaskbarCreated;

// The open class adjustment dialog, or NULL; its procedure sets and clears it.
extern HWND hwndAdjustDlg;

// The lead-byte test of the system's ANSI code page (launcher.cpp), for the
// pure text rules.
bool IsAnsiLeadByte(unsigned char b);

// Start-up and shutdown (main.cpp).
// A procedure of a system library already loaded, looked up at run time
// (calls that the oldest systems lack); NULL where there is none.
FARPROC LookUp(const char* module, const char* name);
// This program's full path; false where it does not fit (a cut path would
// name some other file).
bool OwnPath(char* pszPath, DWORD cbPath);
ATOM RegisterControllerClass(HINSTANCE hInstance);
BOOL InitInstance(HINSTANCE hInstance, int nCmdShow);
void ShutdownController(void);
void RestoreTrayIcon(void);

// Window protocol (wndproc.cpp).
LRESULT CALLBACK ControllerWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void ShowCommandMenu(HWND hwnd);
void RefreshAdjustChecks(void);

// Waits of the window's thread (wait.cpp): like WaitForMultipleObjects for
// any one of the handles, answering sent messages meanwhile. pfnDone, when
// given, is asked every few milliseconds; WAIT_OBJECT_0 + nCount once it
// says done.
DWORD WaitAnsweringSent(DWORD nCount, const HANDLE* phHandles, DWORD dwMilliseconds, bool (*pfnDone)(void));

// Applications of the other bitness, through a low-level mouse hook
// (lowlevel.cpp).
// Whether this system wants it (64-bit Windows).
bool WantsLowLevelHook(void);
// Why the hook runs: it is in while any duty is on. Window's thread only.
enum { LOWLEVEL_FOR_OTHER_BITNESS = 1, LOWLEVEL_FOR_UNASKABLE = 2 };
void SetLowLevelDuty(DWORD dwDuty, bool fOn);
bool LowLevelHookRunning(void);
void StopLowLevelHook(void);

// The hook thread (hookthread.cpp): thread hooks into the GUI threads of
// our bitness.
bool StartHookThread(bool fCallWndProc);
bool HookThreadRunning(void);
void StopHookThread(void);
HHOOK AnyThreadHook(WPARAM which);
// First thing in every thread of ours that has windows or hooks.
void JoinMainThreadDesktop(void);
LRESULT HookedThreadCount(WPARAM which);

// The two processes on 64-bit Windows (companion.cpp).
enum ProcessRole { ROLE_CONTROLLER, ROLE_COMPANION };
// From the command line, first of all; false when this process must end at
// once. A companion watches its controller from here on.
bool TakeRole(const char* pszCommandLine);
bool IsCompanion(void);
const char* OwnWindowClass(void);
const char* OwnWindowTitle(void);
// The library's hooks as this system and this role want them; false where
// this process has nothing to do (a companion without its thread hooks).
bool InstallHooksForRole(void);
// Start-up is over: the window's marker says so (and a companion reports
// ready to its controller). Just before the message loop.
void MarkStarted(void);
// Whether the controller serves the other bitness itself now (its companion
// is away, or could not be started); read on the serving thread.
bool FallbackServesOther(void);
// Whether the library goes in thread by thread.
bool ThreadHooksInUse(void);
void OnWatchedEnded(HANDLE hProcess, LPARAM lGeneration);
void OnCompanionReady(HWND hwndCompanion);
void OnUnaskableSeen(void);
bool OnCompanionTimer(WPARAM idTimer);
void TellCompanionAdjusting(bool fOpen);
// Answers of the companion for the controller's dialog; false where the
// message is not the companion's to answer.
bool CompanionAnswers(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* plResult);
void EndCompanion(void);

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
