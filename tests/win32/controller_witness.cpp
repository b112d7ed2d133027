// controller_witness.dll: a test-only hook library that answers questions
// inside another process. Menus and cursors of another process cannot be
// read under Wine, so the controller tests hook the thread that owns them
// (WH_CALLWNDPROC, that thread only) and send it one of the registered
// messages below, with the window to reply to in wParam; the answer comes
// back as WM_COPYDATA text while the sender still waits.
#include <windows.h>
#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "controller_witness.h"

namespace {

// Caps a whole answer, because Send makes a single transfer; text beyond this is cut off.
enum { REPLY_SIZE = 8192 };

// used counts the bytes before the terminator and stays at or below REPLY_SIZE - 1, so text + used
// is a valid place to append.
struct Reply {
    char text[REPLY_SIZE];
    size_t used;
};

void Add(Reply* r, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Add(Reply* r, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(r->text + r->used, REPLY_SIZE - r->used, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not what it wrote. With used at 8190 and a 10-byte
    // line, 8200 is not below 8192, so used becomes 8191 and later calls add nothing.
    if (n > 0)
        r->used = r->used + static_cast<size_t>(n) < REPLY_SIZE ? r->used + n : REPLY_SIZE - 1;
}

void Send(HWND hwndReply, const Reply& r)
{
    COPYDATASTRUCT cds;
    cds.dwData = INSPECT_REPLY_MAGIC;
    // The terminator is not counted, so the receiver must take the length from cbData.
    cds.cbData = static_cast<DWORD>(r.used);
    cds.lpData = const_cast<char*>(r.text);
    DWORD_PTR result;
    // WM_COPYDATA lends the buffer only while the call lasts, so it has to be sent, not posted.
    // The wait ends after five seconds, and an answer that fails to arrive is not reported here.
    SendMessageTimeoutA(hwndReply, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                        &result);
}

// One line per item: command id, MF_ state and type bits, text.
void ListMenu(Reply* r, HMENU hMenu)
{
    // An invalid menu handle gives -1, so the answer reads "count -1" and the loop does not run.
    int count = GetMenuItemCount(hMenu);
    Add(r, "count %d\n", count);
    for (int i = 0; i < count; ++i) {
        char text[256] = {0};
        GetMenuStringA(hMenu, i, text, sizeof text, MF_BYPOSITION);
        UINT state = GetMenuState(hMenu, i, MF_BYPOSITION);
        // An item that opens a submenu has the ID -1, printed as 4294967295, and its state carries
        // the submenu's item count in the second byte: three items give 0x310.
        Add(r, "item %u %#x %s\n", GetMenuItemID(hMenu, i), state, text);
    }
}

struct PopupSearch {
    HWND hwnd;
};

// #32768 is the system's window class for menus. Returning FALSE ends the enumeration, so the
// first visible match is the one kept.
BOOL CALLBACK FindPopup(HWND hwnd, LPARAM lParam)
{
    char cls[32];
    if (GetClassNameA(hwnd, cls, sizeof cls) && std::strcmp(cls, "#32768") == 0 && IsWindowVisible(hwnd)) {
        reinterpret_cast<PopupSearch*>(lParam)->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

void AnswerSystemMenu(Reply* r, HWND hwnd)
{
    // FALSE returns the menu as it stands now; TRUE would reset it to the default and lose the
    // program's changes.
    ListMenu(r, GetSystemMenu(hwnd, FALSE));
}

void AnswerPopupMenu(Reply* r, HWND hwnd)
{
    PopupSearch search = {NULL};
    // The hook procedure runs in the hooked thread, so the current thread is the one whose windows
    // are wanted.
    EnumThreadWindows(GetCurrentThreadId(), FindPopup, reinterpret_cast<LPARAM>(&search));
    if (search.hwnd == NULL) {
        Add(r, "popup none\n");
        return;
    }
    HMENU hMenu = reinterpret_cast<HMENU>(SendMessageA(search.hwnd, MN_GETHMENU, 0, 0));
    RECT rc;
    GetWindowRect(search.hwnd, &rc);
    Add(r, "popup %ld %ld %ld %ld system %d\n", rc.left, rc.top, rc.right, rc.bottom,
        hMenu == GetSystemMenu(hwnd, FALSE));
    ListMenu(r, hMenu);
}

void AnswerIconInfo(Reply* r, HICON hIcon)
{
    ICONINFO ii;
    if (!GetIconInfo(hIcon, &ii)) {
        Add(r, "iconinfo none %lu\n", GetLastError());
        return;
    }
    BITMAP bmMask;
    std::memset(&bmMask, 0, sizeof bmMask);
    // A monochrome icon keeps both its masks in one bitmap of double height, so a 32 by 32 one
    // reports mask 32 64 and color 0.
    GetObjectA(ii.hbmMask, sizeof bmMask, &bmMask);
    Add(r, "iconinfo icon %d hotspot %lu %lu mask %ld %ld %u color %d\n", ii.fIcon, ii.xHotspot, ii.yHotspot,
        bmMask.bmWidth, bmMask.bmHeight, bmMask.bmBitsPixel, ii.hbmColor != NULL);
    // GetIconInfo creates both bitmaps for its caller; without these deletes every question would
    // leak GDI objects in the inspected process.
    if (ii.hbmMask)
        DeleteObject(ii.hbmMask);
    if (ii.hbmColor)
        DeleteObject(ii.hbmColor);
}

BOOL CALLBACK ListTips(HWND hwnd, LPARAM lParam)
{
    Reply* r = reinterpret_cast<Reply*>(lParam);
    char cls[32];
    if (!GetClassNameA(hwnd, cls, sizeof cls) || std::strcmp(cls, TOOLTIPS_CLASSA) != 0)
        return TRUE;
    int count = static_cast<int>(SendMessageA(hwnd, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {0};
        TOOLINFOA ti;
        std::memset(&ti, 0, sizeof ti);
        // The V1 size is accepted by old and new common controls alike, while older ones reject
        // the longer structure.
        ti.cbSize = TTTOOLINFOA_V1_SIZE;
        ti.lpszText = text;
        if (SendMessageA(hwnd, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(&ti)))
            Add(r, "tip %s\n", text);
    }
    return TRUE;
}

UINT Registered(const char* name)
{
    // The same string yields the same number throughout the session, so the asker and this library
    // agree without sharing a constant.
    return RegisterWindowMessageA(name);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK InspectCallWndProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION) {
        const CWPSTRUCT* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
        static Reply reply;
        reply.used = 0;
        reply.text[0] = '\0';
        // The question's own parameters are in the CWPSTRUCT; the wParam of the hook procedure
        // only tells whether the current thread sent the message.
        HWND hwndReply = reinterpret_cast<HWND>(cwp->wParam);
        bool fAsked = true;
        if (cwp->message == Registered(INSPECT_MSG_SYSTEM_MENU))
            AnswerSystemMenu(&reply, cwp->hwnd);
        else if (cwp->message == Registered(INSPECT_MSG_POPUP_MENU))
            AnswerPopupMenu(&reply, cwp->hwnd);
        else if (cwp->message == Registered(INSPECT_MSG_ICON_INFO))
            AnswerIconInfo(&reply, reinterpret_cast<HICON>(cwp->lParam));
        else if (cwp->message == Registered(INSPECT_MSG_TIPS))
            EnumThreadWindows(GetCurrentThreadId(), ListTips, reinterpret_cast<LPARAM>(&reply));
        else
            fAsked = false;
        if (fAsked)
            Send(hwndReply, reply);
    }
    // Reached for answered messages and negative codes too, so other hooks in the chain keep
    // working.
    return CallNextHookEx(NULL, nCode, wParam, lParam);
}
