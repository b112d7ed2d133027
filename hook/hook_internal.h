// The hook library's glue: its route handlers, and the headers of what it
// keeps (the controller link, the thread's slots, the watch).
#ifndef ROLVIK_HOOK_INTERNAL_H
#define ROLVIK_HOOK_INTERNAL_H

#include <windows.h>

#include "controller_link.h"
#include "thread_slots.h"
#include "watch.h"

// Route handlers; each leaves the message unchanged.
// nStackMark: where the hook procedure's frame stands (see the watch);
// fInside: retrieved while this thread routes another message.
void TranslateWheel(const MSG* msg, uintptr_t nStackMark, bool fInside);
void HandlePanMove(const MSG* msg);
void HandleMiddleUp(const MSG* msg);
void HandleMiddleDown(const MSG* msg);
void PanCallWndProc(CWPSTRUCT* cwp);
// The pan's own WM_TIMER becomes WM_NULL, so the application never sees a
// message it did not ask for; on removal it is the pan's wake-up.
void FilterPanTimer(MSG* msg, bool fRemoved);
// The library leaves this thread (thread end, or the library unloaded): its
// pan's timer killed (fKill) and its pan slot given back.
void ForgetThreadPan(bool fKill);

bool KeyDown(const BYTE* keys, int vk);

#endif
