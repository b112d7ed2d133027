// probe.exe: a window agent for end-to-end tests, driven by line commands.
//
// A reader thread takes lines from stdin and posts each to a message-only
// control window, so commands are carried out on the GUI thread in queue
// order (also inside modal loops) and answered on stdout with one line
// "ok ..." or "err ..." (the log dump adds its entries as further lines).
// Every message that a window created here receives is recorded in order,
// with the cursor in force after it was handled and when it arrived.
//
// Arguments are separated by blanks; a byte that is blank, '%', '=' or not
// printable ASCII is written %XX (so Shift-JIS titles pass unchanged).
// Numbers are decimal or 0x hexadecimal. Commands: see tests/e2e/README.md.
//
// The process never waits forever: sends use a time-out, the GUI thread's
// own sleeps are bounded, and it exits by itself after --lifetime seconds
// (default 300) or when stdin closes.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { WM_PROBE_COMMAND = WM_APP + 1, WM_PROBE_EOF = WM_APP + 2, WM_PROBE_RUN = WM_APP + 3 };
enum { MAX_WINDOWS = 64, MAX_LOG = 50000, MAX_ARGS = 16, LINE_MAX_BYTES = 8192 };
enum { SEND_TIMEOUT_MS = 3000, MAX_SLEEP_MS = 10000 };
enum { SCROLL_MAX = 100, PAGE_LINES = 10 };
// Windows that scroll themselves on the wheel: lines per notch, and for the
// animated ones the timer that moves them one line per tick.
enum { WHEEL_NOTCH = 120, WHEEL_LINES = 3, ANIMATE_TIMER_ID = 1, ANIMATE_TICK_MS = 30 };
// How long the wheel handler of a "wheelloop" window runs its own loop, and
// the mouse input a "scrollpump" window takes inside each line request.
enum { WHEEL_LOOP_MS = 200, SCROLL_PUMP_MS = 15 };
#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E  // declared only for newer systems than the build's
#endif

struct ProbeWindow {
    char szName[32];
    HWND hwnd;
    WNDPROC pfnOriginal;  // set for subclassed system controls
    int nVPos, nHPos;
    UINT uAnswerMsg;      // answered with lAnswer instead of DefWindowProcA
    LRESULT lAnswer;
    bool fWheelScroll;    // moves itself on the wheel, at once
    bool fAnimate;        // moves itself on the wheel, later, on a timer
    bool fNoTilt;         // leaves WM_MOUSEHWHEEL to DefWindowProcA all the same
    bool fCtrlZoom;       // a wheel message with MK_CONTROL zooms: no move
    bool fWheelLoop;      // runs a loop of its own before it moves on the wheel
    bool fAlternate;      // moves itself on the first, third, ... wheel message only
    bool fScrollPump;     // each line or page request pumps the thread's messages
    int nWheels;
    DWORD msTextCost;     // WM_GETTEXT takes this long (a title that is slow to make)
    int nZoom;
    int nPendingV, nPendingH;  // lines an animation has still to move (signed)
    bool fTimer;
    DWORD msCost;         // each line or page request takes this long, as a repaint would
    DWORD msPaintCost;    // each WM_PAINT after a request takes this long: a repaint once the queue is empty
};

struct LogEntry {
    int iWindow;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool fSent;
    HCURSOR hCursorIn;  // in force when the window procedure was entered
    HCURSOR hCursor;    // in force after it returned
    DWORD dwTime;       // GetTickCount() on arrival
};

ProbeWindow g_windows[MAX_WINDOWS];
int g_nWindows;
LogEntry g_log[MAX_LOG];
int g_nLog;
bool g_fLogOverflow;
HWND g_hwndControl;
HANDLE g_hStdout;
enum LoopMode { LOOP_GET, LOOP_PEEK, LOOP_PEEKREMOVE, LOOP_DEEP } g_loopMode = LOOP_GET;
bool g_fQuit;
int g_nExitCode;

UINT g_uMsWheelRoll;  // "MSWHEEL_ROLLMSG", registered at start
int g_iCreating = -1;  // slot of the window being created, for its first messages
// The message the loop is dispatching; a window procedure entered for it at
// nesting depth 0 records it as posted, every other entry as sent. Each GUI
// thread has its own.
__thread const MSG* g_pDispatching;
__thread int g_nDepth;
// The second GUI thread ("thread" command): windows made with thread=2 are
// its own. The log is shared, under a lock.
CRITICAL_SECTION g_csLog;
DWORD g_idThread2;
HANDLE g_hThread2Done;
const struct Args* g_pThread2Args;
// Thread messages without a window (WM_NULL) the loops retrieved: the hook
// library's markers and wake-ups.
volatile LONG g_nThreadNulls;

// --- output -------------------------------------------------------------

void WriteOut(const char* text, int len)
{
    DWORD written;
    while (len > 0) {
        if (!WriteFile(g_hStdout, text, (DWORD)len, &written, NULL) || written == 0)
            return;
        text += written;
        len -= (int)written;
    }
}

void Reply(const char* fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = _vsnprintf(buf, sizeof(buf) - 2, fmt, ap);
    va_end(ap);
    if (n < 0 || n > (int)sizeof(buf) - 2)
        n = (int)sizeof(buf) - 2;
    buf[n++] = '\n';
    WriteOut(buf, n);
}

// Percent-escapes a text for a reply.
void Escape(const char* in, char* out, size_t cbOut)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t o = 0;
    for (const unsigned char* p = (const unsigned char*)in; *p && o + 4 < cbOut; ++p) {
        if (*p > ' ' && *p < 0x7F && *p != '%' && *p != '=') {
            out[o++] = (char)*p;
        } else {
            out[o++] = '%';
            out[o++] = hex[*p >> 4];
            out[o++] = hex[*p & 15];
        }
    }
    if (o == 0 && cbOut > 2) {
        out[o++] = '%';  // an empty text is written as "%" alone
    }
    out[o] = 0;
}

// --- arguments ----------------------------------------------------------

struct Args {
    int n;
    char* v[MAX_ARGS];
    // key=value options split out of v
    int nOpt;
    char* key[MAX_ARGS];
    char* val[MAX_ARGS];
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void Unescape(char* s)
{
    char* o = s;
    for (char* p = s; *p; ++p) {
        if (*p == '%' && HexDigit(p[1]) >= 0 && HexDigit(p[2]) >= 0) {
            *o++ = (char)(HexDigit(p[1]) * 16 + HexDigit(p[2]));
            p += 2;
        } else if (*p == '%' && p[1] == 0 && o == s) {
            // "%" alone: the empty text
        } else {
            *o++ = *p;
        }
    }
    *o = 0;
}

void SplitArgs(char* line, Args* a)
{
    a->n = 0;
    a->nOpt = 0;
    char* p = line;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            *p++ = 0;
        if (!*p)
            break;
        char* tok = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        if (*p)
            *p++ = 0;
        char* eq = strchr(tok, '=');
        if (eq && a->nOpt < MAX_ARGS) {
            *eq = 0;
            Unescape(tok);
            Unescape(eq + 1);
            a->key[a->nOpt] = tok;
            a->val[a->nOpt] = eq + 1;
            a->nOpt++;
        } else if (!eq && a->n < MAX_ARGS) {
            Unescape(tok);
            a->v[a->n++] = tok;
        }
    }
}

const char* Opt(const Args& a, const char* key, const char* def = NULL)
{
    for (int i = 0; i < a.nOpt; ++i)
        if (!strcmp(a.key[i], key))
            return a.val[i];
    return def;
}

bool Flag(const Args& a, const char* word)
{
    for (int i = 1; i < a.n; ++i)
        if (!strcmp(a.v[i], word))
            return true;
    return false;
}

bool ParseNum(const char* s, long long* out)
{
    if (!s || !*s)
        return false;
    char* end;
    long long v = (s[0] == '-') ? strtoll(s, &end, 0) : (long long)strtoull(s, &end, 0);
    if (*end)
        return false;
    *out = v;
    return true;
}

long long Num(const char* s, long long def)
{
    long long v;
    return ParseNum(s, &v) ? v : def;
}

// --- windows ------------------------------------------------------------

int FindByName(const char* name)
{
    for (int i = 0; i < g_nWindows; ++i)
        if (g_windows[i].hwnd && !strcmp(g_windows[i].szName, name))
            return i;
    return -1;
}

int FindByHandle(HWND hwnd)
{
    if (!hwnd)
        return -1;
    for (int i = 0; i < g_nWindows; ++i)
        if (g_windows[i].hwnd == hwnd)
            return i;
    return -1;
}

// A window: a name given to a window here, a number (handle), or
// title=... / class=... looked up with FindWindowA.
HWND ResolveTarget(const char* pszTarget)
{
    if (!pszTarget)
        return NULL;
    int i = FindByName(pszTarget);
    if (i >= 0)
        return g_windows[i].hwnd;
    long long v;
    if (ParseNum(pszTarget, &v))
        return (HWND)(UINT_PTR)v;
    return NULL;
}

HWND ResolveArgs(const Args& a, int index)
{
    if (index < a.n)
        return ResolveTarget(a.v[index]);
    const char* cls = Opt(a, "class");
    const char* title = Opt(a, "title");
    if (cls || title)
        return FindWindowA(cls, title);
    return NULL;
}

// Handle as a reply word: the name when the window is ours.
void HandleWord(HWND hwnd, char* out, size_t cb)
{
    int i = FindByHandle(hwnd);
    if (hwnd && i >= 0)
        _snprintf(out, cb, "%s", g_windows[i].szName);
    else
        _snprintf(out, cb, "0x%lx", (unsigned long)(UINT_PTR)hwnd);
    out[cb - 1] = 0;
}

void Record(int iWindow, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, int* piEntry)
{
    const MSG* d = g_pDispatching;
    bool fPosted = g_nDepth == 0 && d && d->hwnd == hwnd && d->message == uMsg && d->wParam == wParam &&
                   d->lParam == lParam;
    *piEntry = -1;
    EnterCriticalSection(&g_csLog);
    if (g_nLog >= MAX_LOG) {
        g_fLogOverflow = true;
        LeaveCriticalSection(&g_csLog);
        return;
    }
    LogEntry& e = g_log[g_nLog];
    e.iWindow = iWindow;
    e.uMsg = uMsg;
    e.wParam = wParam;
    e.lParam = lParam;
    e.fSent = !fPosted;
    e.hCursorIn = GetCursor();
    e.hCursor = NULL;
    e.dwTime = GetTickCount();
    *piEntry = g_nLog++;
    LeaveCriticalSection(&g_csLog);
}

void RunOwnLoop(DWORD ms);
void PumpMouse(DWORD ms);

void TrackScroll(ProbeWindow& w, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    int* pos = uMsg == WM_VSCROLL ? &w.nVPos : &w.nHPos;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: *pos -= 1; break;
    case SB_LINEDOWN: *pos += 1; break;
    case SB_PAGEUP: *pos -= PAGE_LINES; break;
    case SB_PAGEDOWN: *pos += PAGE_LINES; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: *pos = (short)HIWORD(wParam); break;
    case SB_TOP: *pos = 0; break;
    case SB_BOTTOM: *pos = SCROLL_MAX; break;
    default: return;  // SB_ENDSCROLL and unknown codes move nothing
    }
    if (w.msCost)
        Sleep(w.msCost);
    if (w.msPaintCost)
        InvalidateRect(w.hwnd, NULL, FALSE);
    if (*pos < 0) *pos = 0;
    if (*pos > SCROLL_MAX) *pos = SCROLL_MAX;
    HWND hwndBar = (HWND)lParam;
    if (hwndBar)
        SetScrollPos(hwndBar, SB_CTL, *pos, TRUE);
    else if (GetWindowLongA(w.hwnd, GWL_STYLE) & (uMsg == WM_VSCROLL ? WS_VSCROLL : WS_HSCROLL))
        SetScrollPos(w.hwnd, uMsg == WM_VSCROLL ? SB_VERT : SB_HORZ, *pos, TRUE);
    // Moved, then repainted while the mouse input that came meanwhile is
    // taken and dispatched (a progress loop that lets the user scroll on).
    if (w.fScrollPump)
        PumpMouse(SCROLL_PUMP_MS);
}

// Moves a window's own position by a number of lines, as TrackScroll does.
void MoveLines(ProbeWindow& w, bool fVert, int nLines)
{
    int* pos = fVert ? &w.nVPos : &w.nHPos;
    *pos += nLines;
    if (*pos < 0) *pos = 0;
    if (*pos > SCROLL_MAX) *pos = SCROLL_MAX;
    if (GetWindowLongA(w.hwnd, GWL_STYLE) & (fVert ? WS_VSCROLL : WS_HSCROLL))
        SetScrollPos(w.hwnd, fVert ? SB_VERT : SB_HORZ, *pos, TRUE);
}

// A timer procedure, not the window procedure, takes the ticks, so that
// WM_TIMER never enters the recorded sequence.
VOID CALLBACK AnimateTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD)
{
    int i = FindByHandle(hwnd);
    if (i < 0) {
        KillTimer(hwnd, ANIMATE_TIMER_ID);
        return;
    }
    ProbeWindow& w = g_windows[i];
    if (w.nPendingV) {
        int step = w.nPendingV > 0 ? 1 : -1;
        w.nPendingV -= step;
        MoveLines(w, true, step);
    }
    if (w.nPendingH) {
        int step = w.nPendingH > 0 ? 1 : -1;
        w.nPendingH -= step;
        MoveLines(w, false, step);
    }
    if (!w.nPendingV && !w.nPendingH) {
        KillTimer(hwnd, ANIMATE_TIMER_ID);
        w.fTimer = false;
    }
}

// A wheel message to a window of the wheelscroll/animate flags: 3 lines per
// whole notch, up (positive delta) decreasing the vertical position, right
// (positive delta) increasing the horizontal one.
void WheelScroll(ProbeWindow& w, bool fVert, int delta)
{
    int nLines = delta / WHEEL_NOTCH * WHEEL_LINES * (fVert ? -1 : 1);
    if (!nLines)
        return;
    if (!w.fAnimate)
        return MoveLines(w, fVert, nLines);
    (fVert ? w.nPendingV : w.nPendingH) += nLines;
    // Started only when idle: setting it again would hold the next tick back.
    if (!w.fTimer)
        w.fTimer = SetTimer(w.hwnd, ANIMATE_TIMER_ID, ANIMATE_TICK_MS, AnimateTimerProc) != 0;
}

// A handler's own short loop (an animation, a tooltip, a modal helper):
// every message of the thread is retrieved and dispatched meanwhile.
void RunOwnLoop(DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG m;
        while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
            if (m.message == WM_NULL && !m.hwnd)
                InterlockedIncrement(&g_nThreadNulls);
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpMouse(DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG m;
        while (PeekMessageA(&m, NULL, WM_MOUSEFIRST, 0x020E, PM_REMOVE))
            DispatchMessageA(&m);
        MsgWaitForMultipleObjects(0, NULL, FALSE, 5, QS_MOUSE);
    }
}

// The window procedure of every class registered here: it records the
// message, scrolls on WM_VSCROLL/WM_HSCROLL (and on the wheel, for the
// windows that scroll themselves) and leaves everything else, WM_MOUSEWHEEL
// included for the others, to DefWindowProcA.
LRESULT CALLBACK ProbeWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    int i = FindByHandle(hwnd);
    if (i < 0 && g_iCreating >= 0 && !g_windows[g_iCreating].hwnd) {
        // First message of the window CmdWindow is creating (for a top-level
        // window that is WM_GETMINMAXINFO, before WM_NCCREATE).
        i = g_iCreating;
        g_windows[i].hwnd = hwnd;
    }
    int iEntry = -1;
    if (i >= 0)
        Record(i, hwnd, uMsg, wParam, lParam, &iEntry);
    LRESULT r;
    g_nDepth++;
    if ((uMsg == WM_VSCROLL || uMsg == WM_HSCROLL) && i >= 0) {
        TrackScroll(g_windows[i], uMsg, wParam, lParam);
        r = 0;
    } else if (i >= 0 && (g_windows[i].fWheelScroll || g_windows[i].fAnimate) &&
               (uMsg == WM_MOUSEWHEEL || (uMsg == WM_MOUSEHWHEEL && !g_windows[i].fNoTilt) ||
                (g_uMsWheelRoll && uMsg == g_uMsWheelRoll))) {
        // WM_MOUSE(H)WHEEL carry the delta in the high word, the driver's
        // message in the low one.
        int delta = uMsg == g_uMsWheelRoll ? (short)LOWORD(wParam) : (short)HIWORD(wParam);
        if (g_windows[i].fCtrlZoom && uMsg != g_uMsWheelRoll && (LOWORD(wParam) & MK_CONTROL)) {
            g_windows[i].nZoom += delta / WHEEL_NOTCH;
        } else if (g_windows[i].fAlternate && (g_windows[i].nWheels++ & 1)) {
            r = DefWindowProcA(hwnd, uMsg, wParam, lParam);
        } else {
            if (g_windows[i].fWheelLoop)
                RunOwnLoop(WHEEL_LOOP_MS);
            // The loop may have destroyed it.
            if (g_windows[i].hwnd == hwnd)
                WheelScroll(g_windows[i], uMsg != WM_MOUSEHWHEEL, delta);
        }
        r = 0;
    } else if (uMsg == WM_GETTEXT && i >= 0 && g_windows[i].msTextCost) {
        Sleep(g_windows[i].msTextCost);
        r = DefWindowProcA(hwnd, uMsg, wParam, lParam);
    } else if (uMsg == WM_PAINT && i >= 0 && g_windows[i].msPaintCost) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        Sleep(g_windows[i].msPaintCost);
        EndPaint(hwnd, &ps);
        r = 0;
    } else if (i >= 0 && g_windows[i].uAnswerMsg && uMsg == g_windows[i].uAnswerMsg) {
        r = g_windows[i].lAnswer;
    } else {
        r = DefWindowProcA(hwnd, uMsg, wParam, lParam);
    }
    g_nDepth--;
    if (iEntry >= 0)
        g_log[iEntry].hCursor = GetCursor();
    if (uMsg == WM_NCDESTROY && i >= 0)
        g_windows[i].hwnd = NULL;  // the name may be given again
    return r;
}

// Scroll bar controls keep their own class and procedure; they are
// subclassed only to record.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    int i = FindByHandle(hwnd);
    if (i < 0)
        return DefWindowProcA(hwnd, uMsg, wParam, lParam);
    WNDPROC pfn = g_windows[i].pfnOriginal;
    int iEntry = -1;
    Record(i, hwnd, uMsg, wParam, lParam, &iEntry);
    g_nDepth++;
    LRESULT r = CallWindowProcA(pfn, hwnd, uMsg, wParam, lParam);
    g_nDepth--;
    if (iEntry >= 0)
        g_log[iEntry].hCursor = GetCursor();
    if (uMsg == WM_NCDESTROY) {
        g_windows[i].hwnd = NULL;
    }
    return r;
}

// fOwn: a class of this module even where a system class has the name
// ("MDIClient"), so that the window records like every other.
bool EnsureClass(const char* name, bool fDblClks, bool fNoCursor, bool fOwn)
{
    WNDCLASSA wc;
    if (GetClassInfoA(GetModuleHandleA(NULL), name, &wc) && (!fOwn || wc.lpfnWndProc == ProbeWndProc))
        return true;
    ZeroMemory(&wc, sizeof(wc));
    wc.style = fDblClks ? CS_DBLCLKS : 0;
    wc.lpfnWndProc = ProbeWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hCursor = fNoCursor ? NULL : LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

void CmdWindow(const Args& a)
{
    if (a.n < 2)
        return Reply("err usage: window NAME class=C [title=T] [parent=W] [x= y= w= h=] [caption] [owned] [vscroll] [hscroll] [border] [dblclks] [nocursor] [hidden] [ownclass] [wheelscroll] [animate] [notilt] [ctrlzoom] [wheelloop] [alternate] [scrollpump] [cost=MS] [paintcost=MS] [textcost=MS] [thread=2]");
    const char* name = a.v[1];
    if (FindByName(name) >= 0)
        return Reply("err exists %s", name);
    if (g_nWindows >= MAX_WINDOWS || strlen(name) >= sizeof(g_windows[0].szName))
        return Reply("err too many windows or name too long");
    const char* cls = Opt(a, "class", "ProbeWindow");
    if (!EnsureClass(cls, Flag(a, "dblclks"), Flag(a, "nocursor"), Flag(a, "ownclass")))
        return Reply("err registerclass %lu", GetLastError());
    HWND parent = ResolveTarget(Opt(a, "parent"));
    DWORD style = WS_VISIBLE;
    if (Flag(a, "hidden"))
        style = 0;
    if (parent && !Flag(a, "owned"))
        style |= WS_CHILD | WS_CLIPSIBLINGS;
    else if (Flag(a, "caption"))
        style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
    else
        style |= WS_POPUP | WS_BORDER;
    if (Flag(a, "vscroll")) style |= WS_VSCROLL;
    if (Flag(a, "hscroll")) style |= WS_HSCROLL;
    if (Flag(a, "border")) style |= WS_BORDER;

    ProbeWindow& w = g_windows[g_nWindows];
    ZeroMemory(&w, sizeof(w));
    lstrcpyA(w.szName, name);
    w.fWheelScroll = Flag(a, "wheelscroll");
    w.fAnimate = Flag(a, "animate");
    w.fNoTilt = Flag(a, "notilt");
    w.fCtrlZoom = Flag(a, "ctrlzoom");
    w.fWheelLoop = Flag(a, "wheelloop");
    w.fAlternate = Flag(a, "alternate");
    w.fScrollPump = Flag(a, "scrollpump");
    w.msTextCost = (DWORD)Num(Opt(a, "textcost"), 0);
    w.msCost = (DWORD)Num(Opt(a, "cost"), 0);
    w.msPaintCost = (DWORD)Num(Opt(a, "paintcost"), 0);
    g_iCreating = g_nWindows++;
    HWND hwnd = CreateWindowExA(0, cls, Opt(a, "title", ""), style, (int)Num(Opt(a, "x"), 0),
                                (int)Num(Opt(a, "y"), 0), (int)Num(Opt(a, "w"), 200),
                                (int)Num(Opt(a, "h"), 150), parent, NULL, GetModuleHandleA(NULL), NULL);
    g_iCreating = -1;
    if (!hwnd) {
        w.hwnd = NULL;  // the slot keeps its log entries, the name is free
        return Reply("err createwindow %lu", GetLastError());
    }
    if (style & WS_VSCROLL)
        SetScrollRange(hwnd, SB_VERT, 0, SCROLL_MAX, TRUE);
    if (style & WS_HSCROLL)
        SetScrollRange(hwnd, SB_HORZ, 0, SCROLL_MAX, TRUE);
    UpdateWindow(hwnd);
    Reply("ok 0x%lx", (unsigned long)(UINT_PTR)hwnd);
}

void CmdScrollBar(const Args& a)
{
    if (a.n < 2 || (!Flag(a, "vert") && !Flag(a, "horz")))
        return Reply("err usage: scrollbar NAME parent=W vert|horz x= y= w= h=");
    const char* name = a.v[1];
    HWND parent = ResolveTarget(Opt(a, "parent"));
    if (!parent || FindByName(name) >= 0 || g_nWindows >= MAX_WINDOWS ||
        strlen(name) >= sizeof(g_windows[0].szName))
        return Reply("err bad parent or name");
    DWORD style = WS_CHILD | WS_VISIBLE | (Flag(a, "vert") ? SBS_VERT : SBS_HORZ);
    HWND hwnd = CreateWindowExA(0, "ScrollBar", "", style, (int)Num(Opt(a, "x"), 0), (int)Num(Opt(a, "y"), 0),
                                (int)Num(Opt(a, "w"), 16), (int)Num(Opt(a, "h"), 100), parent, NULL,
                                GetModuleHandleA(NULL), NULL);
    if (!hwnd)
        return Reply("err createwindow %lu", GetLastError());
    SetScrollRange(hwnd, SB_CTL, 0, SCROLL_MAX, TRUE);
    ProbeWindow& w = g_windows[g_nWindows++];
    ZeroMemory(&w, sizeof(w));
    lstrcpyA(w.szName, name);
    w.hwnd = hwnd;
    w.pfnOriginal = (WNDPROC)SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)SubclassProc);
    Reply("ok 0x%lx", (unsigned long)(UINT_PTR)hwnd);
}

// The platform's own controls, filled with numbered lines or items, so that
// tests can watch how far a real control scrolls: "Edit" (multi-line),
// "ListBox", "SysTreeView32", "SysListView32" (report view) and the rich
// edits. Subclassed to record, like the scroll bars.
bool LoadControlClass(const char* cls)
{
    static bool fCommon, fRich20, fRich50;
    if (!lstrcmpiA(cls, "SysTreeView32") || !lstrcmpiA(cls, "SysListView32")) {
        if (!fCommon) {
            INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
            fCommon = InitCommonControlsEx(&icc) != 0;
        }
        return fCommon;
    }
    if (!lstrcmpiA(cls, "RichEdit20A") || !lstrcmpiA(cls, "RichEdit20W")) {
        if (!fRich20)
            fRich20 = LoadLibraryA("riched20.dll") != NULL;
        return fRich20;
    }
    if (!lstrcmpiA(cls, "RICHEDIT50W")) {
        if (!fRich50)
            fRich50 = LoadLibraryA("msftedit.dll") != NULL;
        return fRich50;
    }
    return true;
}

void FillControl(HWND hwnd, const char* cls, int nItems)
{
    char line[64];
    if (!lstrcmpiA(cls, "ListBox")) {
        for (int i = 0; i < nItems; ++i) {
            wsprintfA(line, "item %d", i);
            SendMessageA(hwnd, LB_ADDSTRING, 0, (LPARAM)line);
        }
    } else if (!lstrcmpiA(cls, "SysTreeView32")) {
        for (int i = 0; i < nItems; ++i) {
            wsprintfA(line, "item %d", i);
            TVINSERTSTRUCTA tis;
            ZeroMemory(&tis, sizeof(tis));
            tis.hParent = TVI_ROOT;
            tis.hInsertAfter = TVI_LAST;
            tis.item.mask = TVIF_TEXT;
            tis.item.pszText = line;
            SendMessageA(hwnd, TVM_INSERTITEMA, 0, (LPARAM)&tis);
        }
    } else if (!lstrcmpiA(cls, "SysListView32")) {
        LVCOLUMNA col;
        ZeroMemory(&col, sizeof(col));
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 150;
        col.pszText = (LPSTR) "item";
        SendMessageA(hwnd, LVM_INSERTCOLUMNA, 0, (LPARAM)&col);
        for (int i = 0; i < nItems; ++i) {
            wsprintfA(line, "item %d", i);
            LVITEMA it;
            ZeroMemory(&it, sizeof(it));
            it.mask = LVIF_TEXT;
            it.iItem = i;
            it.pszText = line;
            SendMessageA(hwnd, LVM_INSERTITEMA, 0, (LPARAM)&it);
        }
    } else {
        // Edit and rich edits: one text of numbered lines, set at once.
        int cb = nItems * 16 + 1;
        char* text = (char*)HeapAlloc(GetProcessHeap(), 0, cb);
        if (!text)
            return;
        char* p = text;
        for (int i = 0; i < nItems; ++i)
            p += wsprintfA(p, i + 1 < nItems ? "line %d\r\n" : "line %d", i);
        *p = 0;
        SendMessageA(hwnd, WM_SETTEXT, 0, (LPARAM)text);
        HeapFree(GetProcessHeap(), 0, text);
    }
}

DWORD ControlStyle(const char* cls)
{
    if (!lstrcmpiA(cls, "ListBox"))
        return WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
    if (!lstrcmpiA(cls, "SysTreeView32"))
        return WS_VSCROLL | TVS_HASLINES;
    if (!lstrcmpiA(cls, "SysListView32"))
        return LVS_REPORT;
    // Edit and the rich edits: multi-line, both scroll bars.
    return WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;
}

// A "ComboLBox" is the list of a combo box: always shown under a simple one,
// or a drop-down list's, dropped (it then holds the mouse capture). The
// combo box is made here and its list is the control that is recorded.
HWND CreateComboList(HWND parent, int x, int y, int w, int h, int nItems, bool fDropped)
{
    DWORD style = WS_VISIBLE | WS_VSCROLL | (fDropped ? CBS_DROPDOWNLIST : CBS_SIMPLE) |
                  CBS_NOINTEGRALHEIGHT | (parent ? WS_CHILD : WS_POPUP);
    // A dropped list hangs below the closed box, which is one line high.
    HWND hCombo = CreateWindowExA(0, "ComboBox", "", style, x, y, w, fDropped ? h + 24 : h, parent, NULL,
                                  GetModuleHandleA(NULL), NULL);
    if (!hCombo)
        return NULL;
    char line[64];
    for (int i = 0; i < nItems; ++i) {
        wsprintfA(line, "item %d", i);
        SendMessageA(hCombo, CB_ADDSTRING, 0, (LPARAM)line);
    }
    if (fDropped) {
        SetFocus(hCombo);
        SendMessageA(hCombo, CB_SHOWDROPDOWN, TRUE, 0);
    }
    // Not in Windows 95's user32: looked up, the probe runs on newer ones.
    typedef BOOL(WINAPI * GetComboBoxInfoProc)(HWND, COMBOBOXINFO*);
    GetComboBoxInfoProc pfn =
        (GetComboBoxInfoProc)(void*)GetProcAddress(GetModuleHandleA("user32.dll"), "GetComboBoxInfo");
    COMBOBOXINFO cbi;
    ZeroMemory(&cbi, sizeof(cbi));
    cbi.cbSize = sizeof(cbi);
    if (!pfn || !pfn(hCombo, &cbi))
        return NULL;
    return cbi.hwndList;
}

void CmdControl(const Args& a)
{
    if (a.n < 2 || !Opt(a, "class"))
        return Reply("err usage: control NAME class=C [parent=W] [x= y= w= h=] [items=N] [dropped]");
    const char* name = a.v[1];
    const char* cls = Opt(a, "class");
    if (FindByName(name) >= 0 || g_nWindows >= MAX_WINDOWS || strlen(name) >= sizeof(g_windows[0].szName))
        return Reply("err bad name");
    if (!LoadControlClass(cls))
        return Reply("err class %s not available", cls);
    HWND parent = ResolveTarget(Opt(a, "parent"));
    int x = (int)Num(Opt(a, "x"), 0), y = (int)Num(Opt(a, "y"), 0);
    int cx = (int)Num(Opt(a, "w"), 200), cy = (int)Num(Opt(a, "h"), 150);
    int nItems = (int)Num(Opt(a, "items"), 0);
    HWND hwnd;
    if (!lstrcmpiA(cls, "ComboLBox")) {
        hwnd = CreateComboList(parent, x, y, cx, cy, nItems, Flag(a, "dropped"));
    } else {
        DWORD style = WS_VISIBLE | WS_BORDER | ControlStyle(cls) | (parent ? WS_CHILD : WS_POPUP);
        hwnd = CreateWindowExA(0, cls, "", style, x, y, cx, cy, parent, NULL, GetModuleHandleA(NULL), NULL);
        if (hwnd)
            FillControl(hwnd, cls, nItems);
    }
    if (!hwnd)
        return Reply("err createwindow %lu", GetLastError());
    ProbeWindow& w = g_windows[g_nWindows++];
    ZeroMemory(&w, sizeof(w));
    lstrcpyA(w.szName, name);
    w.hwnd = hwnd;
    w.pfnOriginal = (WNDPROC)SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)SubclassProc);
    UpdateWindow(hwnd);
    Reply("ok 0x%lx", (unsigned long)(UINT_PTR)hwnd);
}

// Index of the first visible line or item of a control made by "control".
int TopLine(HWND hwnd)
{
    char cls[64];
    if (!GetClassNameA(hwnd, cls, sizeof(cls)))
        return -1;
    if (!lstrcmpiA(cls, "ListBox") || !lstrcmpiA(cls, "ComboLBox"))
        return (int)SendMessageA(hwnd, LB_GETTOPINDEX, 0, 0);
    if (!lstrcmpiA(cls, "SysListView32"))
        return (int)SendMessageA(hwnd, LVM_GETTOPINDEX, 0, 0);
    if (!lstrcmpiA(cls, "SysTreeView32")) {
        // Counted in the order shown, so that items of expanded branches
        // (another program's tree, e.g. regedit's) count as lines too.
        HTREEITEM hFirst = (HTREEITEM)SendMessageA(hwnd, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
        int n = 0;
        for (HTREEITEM h = (HTREEITEM)SendMessageA(hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0); h && h != hFirst;
             h = (HTREEITEM)SendMessageA(hwnd, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, (LPARAM)h))
            ++n;
        return hFirst ? n : -1;
    }
    return (int)SendMessageA(hwnd, EM_GETFIRSTVISIBLELINE, 0, 0);
}

const char* CursorName(HCURSOR h)
{
    static const struct { LPCSTR id; const char* name; } known[] = {
        {IDC_ARROW, "arrow"}, {IDC_IBEAM, "ibeam"}, {IDC_WAIT, "wait"}, {IDC_CROSS, "cross"},
        {IDC_UPARROW, "uparrow"}, {IDC_SIZENWSE, "sizenwse"}, {IDC_SIZENESW, "sizenesw"},
        {IDC_SIZEWE, "sizewe"}, {IDC_SIZENS, "sizens"}, {IDC_SIZEALL, "sizeall"}, {IDC_NO, "no"},
        {IDC_APPSTARTING, "appstarting"},
    };
    enum { N_KNOWN = sizeof(known) / sizeof(known[0]) };
    // Loaded once: a log of thousands of entries would otherwise ask the
    // system for every cursor twice per entry.
    static HCURSOR handles[N_KNOWN];
    static bool fLoaded;
    if (!fLoaded) {
        for (int i = 0; i < N_KNOWN; ++i)
            handles[i] = LoadCursorA(NULL, known[i].id);
        fLoaded = true;
    }
    if (!h)
        return "0";
    for (int i = 0; i < N_KNOWN; ++i)
        if (handles[i] == h)
            return known[i].name;
    return NULL;
}

// A cursor as a reply word: a system cursor's name, "0", or the handle.
const char* CursorWord(HCURSOR h, char* buf, size_t cb)
{
    const char* name = CursorName(h);
    if (name)
        return name;
    _snprintf(buf, cb, "0x%lx", (unsigned long)(UINT_PTR)h);
    buf[cb - 1] = 0;
    return buf;
}

// A cursor argument: "arrow" and the other names of CursorName, or a handle.
bool ParseCursor(const char* s, HCURSOR* out)
{
    static const LPCSTR ids[] = {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_CROSS, IDC_UPARROW, IDC_SIZENWSE,
                                 IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO, IDC_APPSTARTING};
    for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i) {
        HCURSOR h = LoadCursorA(NULL, ids[i]);
        if (!strcmp(s, CursorName(h))) {
            *out = h;
            return true;
        }
    }
    long long v;
    if (!ParseNum(s, &v))
        return false;
    *out = (HCURSOR)(UINT_PTR)v;
    return true;
}

void CmdLog(const Args& a)
{
    EnterCriticalSection(&g_csLog);
    Reply("ok %d%s", g_nLog, g_fLogOverflow ? " overflow" : "");
    // Written in large pieces: one pipe write per line is slow under Wine.
    static char chunk[32768];
    int used = 0;
    char line[256];
    for (int i = 0; i < g_nLog; ++i) {
        const LogEntry& e = g_log[i];
        char inBuf[24], outBuf[24];
        const char* curIn = CursorWord(e.hCursorIn, inBuf, sizeof(inBuf));
        const char* cur = CursorWord(e.hCursor, outBuf, sizeof(outBuf));
        int n = _snprintf(line, sizeof(line) - 1, "%s 0x%x 0x%lx 0x%lx %c %s %s %lu\n",
                          g_windows[e.iWindow].szName, e.uMsg, (unsigned long)e.wParam, (unsigned long)e.lParam,
                          e.fSent ? 'S' : 'P', cur, curIn, (unsigned long)e.dwTime);
        if (n < 0)
            n = sizeof(line) - 1;
        if (used + n > (int)sizeof(chunk)) {
            WriteOut(chunk, used);
            used = 0;
        }
        memcpy(chunk + used, line, n);
        used += n;
    }
    WriteOut(chunk, used);
    if (Flag(a, "clear")) {
        g_nLog = 0;
        g_fLogOverflow = false;
    }
    LeaveCriticalSection(&g_csLog);
}

HKEY RootKey(const char* s)
{
    if (!s) return NULL;
    if (!strcmp(s, "HKCU")) return HKEY_CURRENT_USER;
    if (!strcmp(s, "HKLM")) return HKEY_LOCAL_MACHINE;
    if (!strcmp(s, "HKCR")) return HKEY_CLASSES_ROOT;
    if (!strcmp(s, "HKU")) return HKEY_USERS;
    return NULL;
}

// regset ROOT PATH NAME TYPE DATA; NAME "%" (empty) is the default value;
// TYPE sz (DATA written with its terminator), sznul (without it), dword,
// binary (DATA in hex).
void CmdRegSet(const Args& a)
{
    HKEY root = a.n >= 6 ? RootKey(a.v[1]) : NULL;
    if (!root)
        return Reply("err usage: regset HKCU|HKLM PATH NAME sz|sznul|dword|binary DATA");
    HKEY hk;
    LONG rc = RegCreateKeyExA(root, a.v[2], 0, NULL, 0, KEY_SET_VALUE, NULL, &hk, NULL);
    if (rc != ERROR_SUCCESS)
        return Reply("err create %ld", rc);
    const char* type = a.v[4];
    const char* data = a.v[5];
    BYTE buf[LINE_MAX_BYTES];
    DWORD cb = 0, t = REG_SZ;
    if (!strcmp(type, "sz") || !strcmp(type, "sznul")) {
        cb = (DWORD)strlen(data) + (type[2] ? 0 : 1);
        memcpy(buf, data, cb);
    } else if (!strcmp(type, "dword")) {
        DWORD v = (DWORD)Num(data, 0);
        memcpy(buf, &v, 4);
        cb = 4;
        t = REG_DWORD;
    } else if (!strcmp(type, "binary")) {
        t = REG_BINARY;
        for (const char* p = data; p[0] && p[1] && cb < sizeof(buf); p += 2)
            buf[cb++] = (BYTE)(HexDigit(p[0]) * 16 + HexDigit(p[1]));
    } else {
        RegCloseKey(hk);
        return Reply("err type %s", type);
    }
    rc = RegSetValueExA(hk, a.v[3], 0, t, buf, cb);
    RegCloseKey(hk);
    if (rc != ERROR_SUCCESS)
        return Reply("err set %ld", rc);
    Reply("ok");
}

// regget ROOT PATH NAME -> ok TYPE HEXBYTES
void CmdRegGet(const Args& a)
{
    HKEY root = a.n >= 4 ? RootKey(a.v[1]) : NULL;
    if (!root)
        return Reply("err usage: regget HKCU|HKLM PATH NAME");
    HKEY hk;
    LONG rc = RegOpenKeyExA(root, a.v[2], 0, KEY_QUERY_VALUE, &hk);
    if (rc != ERROR_SUCCESS)
        return Reply("err open %ld", rc);
    BYTE buf[1024];
    memset(buf, 0xFF, sizeof(buf));
    DWORD cb = sizeof(buf), t = 0;
    rc = RegQueryValueExA(hk, a.v[3], NULL, &t, buf, &cb);
    RegCloseKey(hk);
    if (rc != ERROR_SUCCESS)
        return Reply("err query %ld", rc);
    char hex[2 * sizeof(buf) + 2];
    for (DWORD i = 0; i < cb; ++i)
        _snprintf(hex + 2 * i, 3, "%02X", buf[i]);
    hex[2 * cb] = 0;
    // Wine appends a terminator to an unterminated string value in the
    // buffer, counted in the size or not from one call to the next; "+nul"
    // tells that one was written behind the counted bytes.
    bool fNulAfter = cb < sizeof(buf) && buf[cb] == 0;
    Reply("ok %lu %s%s", t, cb ? hex : "%", fNulAfter ? " +nul" : "");
}

void CmdRegDelete(const Args& a, bool fKey)
{
    HKEY root = a.n >= (fKey ? 3 : 4) ? RootKey(a.v[1]) : NULL;
    if (!root)
        return Reply("err usage: regdelkey ROOT PATH | regdelvalue ROOT PATH NAME");
    LONG rc;
    if (fKey) {
        rc = RegDeleteKeyA(root, a.v[2]);
    } else {
        HKEY hk;
        rc = RegOpenKeyExA(root, a.v[2], 0, KEY_SET_VALUE, &hk);
        if (rc == ERROR_SUCCESS) {
            rc = RegDeleteValueA(hk, a.v[3]);
            RegCloseKey(hk);
        }
    }
    Reply(rc == ERROR_SUCCESS ? "ok" : "err %ld", rc);
}

void CmdState()
{
    char f[40], act[40], fg[40], cap[40];
    HandleWord(GetFocus(), f, sizeof(f));
    HandleWord(GetActiveWindow(), act, sizeof(act));
    HandleWord(GetForegroundWindow(), fg, sizeof(fg));
    HandleWord(GetCapture(), cap, sizeof(cap));
    Reply("ok focus=%s active=%s foreground=%s capture=%s", f, act, fg, cap);
}

void CmdMessage(const Args& a, bool fSend, bool fPeek)
{
    HWND hwnd = a.n >= 2 ? ResolveTarget(a.v[1]) : NULL;
    long long msg, wp = 0, lp = 0;
    if (!hwnd || a.n < 3 || !ParseNum(a.v[2], &msg) || (a.n > 3 && !ParseNum(a.v[3], &wp)) ||
        (a.n > 4 && !ParseNum(a.v[4], &lp)))
        return Reply("err usage: post|send|postpeek WINDOW MSG [WPARAM [LPARAM]]");
    if (fSend) {
        // cursor=C: set just before the send, so that what the receiver (or
        // a hook on the way) does to the cursor shows in the log.
        if (const char* cur = Opt(a, "cursor")) {
            HCURSOR h;
            if (!ParseCursor(cur, &h))
                return Reply("err cursor %s", cur);
            SetCursor(h);
        }
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(hwnd, (UINT)msg, (WPARAM)wp, (LPARAM)lp, SMTO_NORMAL, SEND_TIMEOUT_MS, &result))
            return Reply("err send %lu", GetLastError());
        return Reply("ok 0x%lx", (unsigned long)result);
    }
    if (!PostMessageA(hwnd, (UINT)msg, (WPARAM)wp, (LPARAM)lp))
        return Reply("err post %lu", GetLastError());
    if (fPeek) {
        // Look at the message without removing it, as applications that
        // peek before they get do; the loop then retrieves it as usual.
        MSG m;
        BOOL found = PeekMessageA(&m, hwnd, (UINT)msg, (UINT)msg, PM_NOREMOVE);
        return Reply("ok %s", found ? "peeked" : "notfound");
    }
    Reply("ok");
}

void CmdSleep(const Args& a)
{
    long long ms = a.n >= 2 ? Num(a.v[1], 0) : 0;
    if (ms < 0) ms = 0;
    if (ms > MAX_SLEEP_MS) ms = MAX_SLEEP_MS;
    Sleep((DWORD)ms);
    Reply("ok");
}

// The clock of the log's times, and the process's CPU time so far.
void CmdClock()
{
    FILETIME created, exited, kernel, user;
    unsigned long cpuMs = 0;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        ULARGE_INTEGER k, u;
        k.LowPart = kernel.dwLowDateTime;
        k.HighPart = kernel.dwHighDateTime;
        u.LowPart = user.dwLowDateTime;
        u.HighPart = user.dwHighDateTime;
        cpuMs = (unsigned long)((k.QuadPart + u.QuadPart) / 10000);
    }
    Reply("ok %lu %lu", (unsigned long)GetTickCount(), cpuMs);
}

void CmdOsInfo()
{
    OSVERSIONINFOA vi;
    ZeroMemory(&vi, sizeof(vi));
    vi.dwOSVersionInfoSize = sizeof(vi);
    GetVersionExA(&vi);
    UINT lines = 0;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    Reply("ok platform=%lu major=%lu minor=%lu acp=%u wheellines=%u bits=%u pid=%lu", vi.dwPlatformId,
          vi.dwMajorVersion, vi.dwMinorVersion, GetACP(), lines, (unsigned)(sizeof(void*) * 8),
          GetCurrentProcessId());
}

// 64 or 32 for the process on 64-bit Windows, 32 elsewhere, 0 when it cannot
// be asked.
int ProcessBits(DWORD pid)
{
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    IsWow64ProcessFn pfn =
        (IsWow64ProcessFn)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process");
    BOOL selfWow64 = FALSE;
    if (!pfn || !pfn(GetCurrentProcess(), &selfWow64))
        return 32;
    if (!selfWow64 && sizeof(void*) == 4)
        return 32;  // 32-bit Windows
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!h)
        return 0;
    BOOL wow64 = FALSE;
    BOOL ok = pfn(h, &wow64);
    CloseHandle(h);
    return ok ? (wow64 ? 32 : 64) : 0;
}

void CmdInfo(const Args& a)
{
    HWND hwnd = ResolveArgs(a, 1);
    if (!hwnd || !IsWindow(hwnd))
        return Reply("err no window");
    char cls[256], title[512], ecls[800], etitle[1600], parent[40];
    GetClassNameA(hwnd, cls, sizeof(cls));
    GetWindowTextA(hwnd, title, sizeof(title));
    Escape(cls, ecls, sizeof(ecls));
    Escape(title, etitle, sizeof(etitle));
    HandleWord(GetParent(hwnd), parent, sizeof(parent));
    RECT r;
    GetWindowRect(hwnd, &r);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    Reply("ok hwnd=0x%lx class=%s title=%s parent=%s rect=%ld,%ld,%ld,%ld visible=%d pid=%lu bits=%d userdata=0x%lx",
          (unsigned long)(UINT_PTR)hwnd, ecls, etitle, parent, r.left, r.top, r.right, r.bottom,
          IsWindowVisible(hwnd) ? 1 : 0, pid, ProcessBits(pid),
          (unsigned long)(ULONG_PTR)GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void CmdThread();

void RunCommand(char* line)
{
    Args a;
    SplitArgs(line, &a);
    if (a.n == 0)
        return Reply("err empty");
    const char* c = a.v[0];
    if (!strcmp(c, "ping")) return Reply("ok pong");
    if (!strcmp(c, "window")) {
        const char* thread = Opt(a, "thread");
        if (!thread || strcmp(thread, "2"))
            return CmdWindow(a);
        // Made in the second thread, which answers: a top-level window only,
        // as this thread waits meanwhile.
        if (!g_idThread2 || Opt(a, "parent"))
            return Reply("err no second thread, or a parent given");
        g_pThread2Args = &a;
        PostThreadMessageA(g_idThread2, WM_PROBE_RUN, 0, 0);
        if (WaitForSingleObject(g_hThread2Done, SEND_TIMEOUT_MS) != WAIT_OBJECT_0)
            Reply("err the second thread did not answer");
        return;
    }
    if (!strcmp(c, "thread")) return CmdThread();
    if (!strcmp(c, "threadnulls")) return Reply("ok %ld", g_nThreadNulls);
    if (!strcmp(c, "scrollbar")) return CmdScrollBar(a);
    if (!strcmp(c, "control")) return CmdControl(a);
    if (!strcmp(c, "log")) return CmdLog(a);
    if (!strcmp(c, "clear")) {
        EnterCriticalSection(&g_csLog);
        g_nLog = 0;
        g_fLogOverflow = false;
        LeaveCriticalSection(&g_csLog);
        return Reply("ok");
    }
    if (!strcmp(c, "count")) return Reply("ok %d", g_nLog);
    if (!strcmp(c, "post")) return CmdMessage(a, false, false);
    if (!strcmp(c, "postpeek")) return CmdMessage(a, false, true);
    if (!strcmp(c, "send")) return CmdMessage(a, true, false);
    if (!strcmp(c, "postthread")) {
        // A message of the thread itself, without a window (hwnd NULL).
        long long msg, wp = 0, lp = 0;
        if (a.n < 2 || !ParseNum(a.v[1], &msg) || (a.n > 2 && !ParseNum(a.v[2], &wp)) ||
            (a.n > 3 && !ParseNum(a.v[3], &lp)))
            return Reply("err usage: postthread MSG [WPARAM [LPARAM]]");
        return Reply(PostMessageA(NULL, (UINT)msg, (WPARAM)wp, (LPARAM)lp) ? "ok" : "err post %lu", GetLastError());
    }
    if (!strcmp(c, "state")) return CmdState();
    if (!strcmp(c, "info")) return CmdInfo(a);
    if (!strcmp(c, "osinfo")) return CmdOsInfo();
    if (!strcmp(c, "clock")) return CmdClock();
    if (!strcmp(c, "sleep")) return CmdSleep(a);
    if (!strcmp(c, "regset")) return CmdRegSet(a);
    if (!strcmp(c, "regget")) return CmdRegGet(a);
    if (!strcmp(c, "regdelkey")) return CmdRegDelete(a, true);
    if (!strcmp(c, "regdelvalue")) return CmdRegDelete(a, false);
    if (!strcmp(c, "find")) {
        HWND h = FindWindowA(Opt(a, "class"), Opt(a, "title"));
        return Reply("ok 0x%lx", (unsigned long)(UINT_PTR)h);
    }
    if (!strcmp(c, "register") && a.n >= 2)
        return Reply("ok 0x%x", RegisterWindowMessageA(a.v[1]));
    if (!strcmp(c, "windowat") && a.n >= 3) {
        POINT pt = {(LONG)Num(a.v[1], 0), (LONG)Num(a.v[2], 0)};
        HWND h = WindowFromPoint(pt);
        char word[40], cls[256], ecls[800];
        cls[0] = 0;
        if (h)
            GetClassNameA(h, cls, sizeof(cls));
        HandleWord(h, word, sizeof(word));
        Escape(cls, ecls, sizeof(ecls));
        return Reply("ok %s %s", word, ecls);
    }
    if (!strcmp(c, "cursorpos")) {
        POINT pt = {0, 0};
        BOOL ok = GetCursorPos(&pt);
        return Reply(ok ? "ok %ld %ld" : "err getcursorpos", pt.x, pt.y);
    }
    if (!strcmp(c, "cursorinfo")) {
        // The cursor on screen, whichever thread set it: GetCursorInfo is
        // newer than the systems of the deliverables, so looked up here.
        struct CursorInfo { DWORD cbSize, flags; HCURSOR hCursor; POINT pt; } ci = {sizeof ci, 0, NULL, {0, 0}};
        typedef BOOL(WINAPI * GetCursorInfoFn)(CursorInfo*);
        GetCursorInfoFn get = (GetCursorInfoFn)(void*)GetProcAddress(GetModuleHandleA("user32.dll"), "GetCursorInfo");
        if (!get || !get(&ci))
            return Reply("err getcursorinfo");
        char buf[40];
        return Reply("ok %s %lu", CursorWord(ci.hCursor, buf, sizeof(buf)), (unsigned long)ci.flags);
    }
    if (!strcmp(c, "wheelinput") && a.n >= 2) {
        // Wheel input of any delta, through the system's input stream (and
        // its low-level hooks), as a fine-grained wheel sends it.
        bool horizontal = a.n >= 3 && !strcmp(a.v[2], "h");
        mouse_event(horizontal ? 0x1000 /* MOUSEEVENTF_HWHEEL */ : MOUSEEVENTF_WHEEL, 0, 0,
                    (DWORD)(int)Num(a.v[1], 0), 0);
        return Reply("ok");
    }
    if (!strcmp(c, "unhook") && a.n >= 2) {
        // Another program's hook taken away from outside, as the system
        // does with a low-level hook that answered late: its owner is not told.
        if (!UnhookWindowsHookEx((HHOOK)(UINT_PTR)Num(a.v[1], 0)))
            return Reply("err unhook %lu", GetLastError());
        return Reply("ok");
    }
    if (!strcmp(c, "setcursorpos") && a.n >= 3)
        return Reply(SetCursorPos((int)Num(a.v[1], 0), (int)Num(a.v[2], 0)) ? "ok" : "err setcursorpos");
    if (!strcmp(c, "loop") && a.n >= 2) {
        if (!strcmp(a.v[1], "get")) g_loopMode = LOOP_GET;
        else if (!strcmp(a.v[1], "peek")) g_loopMode = LOOP_PEEK;
        else if (!strcmp(a.v[1], "peekremove")) g_loopMode = LOOP_PEEKREMOVE;
        else if (!strcmp(a.v[1], "deep")) g_loopMode = LOOP_DEEP;
        else return Reply("err loop get|peek|peekremove|deep");
        return Reply("ok");
    }
    // Commands on one window.
    HWND hwnd = a.n >= 2 ? ResolveTarget(a.v[1]) : NULL;
    if (!strcmp(c, "hwnd")) return Reply(hwnd ? "ok 0x%lx" : "err no window", (unsigned long)(UINT_PTR)hwnd);
    if (!strcmp(c, "focus")) {
        char prev[40];
        HandleWord(SetFocus(hwnd), prev, sizeof(prev));
        return Reply("ok %s", prev);
    }
    if (!strcmp(c, "active")) {
        char prev[40];
        HandleWord(SetActiveWindow(hwnd), prev, sizeof(prev));
        return Reply("ok %s", prev);
    }
    if (!strcmp(c, "foreground")) return Reply("ok %d", SetForegroundWindow(hwnd) ? 1 : 0);
    if (!strcmp(c, "rect") || !strcmp(c, "client")) {
        RECT r;
        if (!hwnd || !GetWindowRect(hwnd, &r))
            return Reply("err no window");
        if (c[0] == 'c') {
            GetClientRect(hwnd, &r);
            MapWindowPoints(hwnd, NULL, (POINT*)&r, 2);
        }
        return Reply("ok %ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
    }
    if (!strcmp(c, "scrollpos")) {
        int i = FindByHandle(hwnd);
        if (!hwnd || i < 0)
            return Reply("err not a probe window");
        return Reply("ok %d %d", g_windows[i].nVPos, g_windows[i].nHPos);
    }
    if (!strcmp(c, "barpos")) {
        if (!hwnd || !IsWindow(hwnd))
            return Reply("err no window");
        return Reply("ok %d %d %d", GetScrollPos(hwnd, SB_VERT), GetScrollPos(hwnd, SB_HORZ),
                     GetScrollPos(hwnd, SB_CTL));
    }
    if (!strcmp(c, "topline"))
        return Reply(hwnd && IsWindow(hwnd) ? "ok %d" : "err no window", hwnd ? TopLine(hwnd) : 0);
    // Line requests, each with its end-scroll, sent back to back for MS
    // milliseconds: the most a window takes from outside under the machine's
    // load at that moment.
    if (!strcmp(c, "linerate") && a.n >= 3) {
        long long ms;
        if (!hwnd || !IsWindow(hwnd) || !ParseNum(a.v[2], &ms) || ms <= 0)
            return Reply("err usage: linerate W MS");
        DWORD t0 = GetTickCount();
        int n = 0;
        DWORD_PTR r;
        while (GetTickCount() - t0 < (DWORD)ms &&
               SendMessageTimeoutA(hwnd, WM_VSCROLL, SB_LINEDOWN, 0, SMTO_NORMAL, 1000, &r)) {
            SendMessageTimeoutA(hwnd, WM_VSCROLL, SB_ENDSCROLL, 0, SMTO_NORMAL, 1000, &r);
            ++n;
        }
        return Reply("ok %d %lu", n, (unsigned long)(GetTickCount() - t0));
    }
    if (!strcmp(c, "textcost") && a.n >= 3) {
        int i = FindByHandle(hwnd);
        if (!hwnd || i < 0)
            return Reply("err not a probe window");
        g_windows[i].msTextCost = (DWORD)Num(a.v[2], 0);
        return Reply("ok");
    }
    if (!strcmp(c, "settext") && a.n >= 3)
        return Reply(hwnd && SetWindowTextA(hwnd, a.v[2]) ? "ok" : "err settext %lu", GetLastError());
    if (!strcmp(c, "answer") && a.n >= 4) {
        int i = FindByHandle(hwnd);
        long long msg, value;
        if (!hwnd || i < 0 || !ParseNum(a.v[2], &msg) || !ParseNum(a.v[3], &value))
            return Reply("err usage: answer W MSG VALUE");
        g_windows[i].uAnswerMsg = (UINT)msg;
        g_windows[i].lAnswer = (LRESULT)value;
        return Reply("ok");
    }
    if (!strcmp(c, "move") && a.n >= 6) {
        BOOL ok = MoveWindow(hwnd, (int)Num(a.v[2], 0), (int)Num(a.v[3], 0), (int)Num(a.v[4], 0),
                             (int)Num(a.v[5], 0), TRUE);
        return Reply(ok ? "ok" : "err move %lu", GetLastError());
    }
    if (!strcmp(c, "destroy")) {
        int i = FindByHandle(hwnd);
        if (!hwnd || i < 0)
            return Reply("err not a probe window");
        BOOL ok = DestroyWindow(hwnd);
        return Reply(ok ? "ok" : "err destroy %lu", GetLastError());
    }
    if (!strcmp(c, "exit")) {
        g_nExitCode = a.n >= 2 ? (int)Num(a.v[1], 0) : 0;
        g_fQuit = true;
        Reply("ok bye");
        PostQuitMessage(g_nExitCode);
        return;
    }
    Reply("err unknown command %s", c);
}

LRESULT CALLBACK ControlWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_PROBE_COMMAND: {
        char* line = (char*)lParam;
        RunCommand(line);
        HeapFree(GetProcessHeap(), 0, line);
        return 0;
    }
    case WM_PROBE_EOF:
        g_fQuit = true;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

DWORD WINAPI ReaderThread(LPVOID)
{
    HANDLE hIn = GetStdHandle(STD_INPUT_HANDLE);
    static char buf[LINE_MAX_BYTES];
    int used = 0;
    for (;;) {
        DWORD got = 0;
        if (used >= (int)sizeof(buf) - 1)
            used = 0;  // an over-long line is dropped
        if (!ReadFile(hIn, buf + used, sizeof(buf) - 1 - used, &got, NULL) || got == 0)
            break;
        used += (int)got;
        int start = 0;
        for (int i = 0; i < used; ++i) {
            if (buf[i] != '\n')
                continue;
            int len = i - start;
            char* line = (char*)HeapAlloc(GetProcessHeap(), 0, len + 1);
            if (line) {
                memcpy(line, buf + start, len);
                line[len] = 0;
                if (!PostMessageA(g_hwndControl, WM_PROBE_COMMAND, 0, (LPARAM)line))
                    HeapFree(GetProcessHeap(), 0, line);
            }
            start = i + 1;
        }
        memmove(buf, buf + start, used - start);
        used -= start;
    }
    PostMessageA(g_hwndControl, WM_PROBE_EOF, 0, 0);
    return 0;
}

DWORD WINAPI WatchdogThread(LPVOID param)
{
    Sleep((DWORD)(UINT_PTR)param);
    ExitProcess(3);
}

void Dispatch(MSG* m)
{
    if (m->message == WM_NULL && !m->hwnd)
        InterlockedIncrement(&g_nThreadNulls);
    TranslateMessage(m);
    const MSG* outer = g_pDispatching;
    int depth = g_nDepth;
    g_pDispatching = m;
    g_nDepth = 0;
    DispatchMessageA(m);
    g_pDispatching = outer;
    g_nDepth = depth;
}

// Everything but the wheel, from deeper in the stack than the loop that
// takes the wheel messages (a program whose usual retrieval point lies in a
// helper of its own): until the queue is empty, then one wait.
__attribute__((noinline)) bool DeepPump()
{
    volatile char frames[2048];
    frames[0] = 0;
    MSG m;
    while (PeekMessageA(&m, NULL, 0, WM_MOUSEWHEEL - 1, PM_REMOVE) ||
           PeekMessageA(&m, NULL, WM_MOUSEWHEEL + 1, 0xFFFFFFFF, PM_REMOVE)) {
        if (m.message == WM_QUIT)
            return false;
        Dispatch(&m);
    }
    MsgWaitForMultipleObjects(0, NULL, FALSE, 100 + frames[0], QS_ALLINPUT);
    return true;
}

int MessageLoop()
{
    MSG m;
    while (!g_fQuit) {
        switch (g_loopMode) {
        case LOOP_GET:
            if (GetMessageA(&m, NULL, 0, 0) <= 0)
                return g_nExitCode;
            Dispatch(&m);
            break;
        case LOOP_PEEK:
            if (!PeekMessageA(&m, NULL, 0, 0, PM_NOREMOVE)) {
                MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
                break;
            }
            if (GetMessageA(&m, NULL, 0, 0) <= 0)
                return g_nExitCode;
            Dispatch(&m);
            break;
        case LOOP_PEEKREMOVE:
            if (!PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
                break;
            }
            if (m.message == WM_QUIT)
                return g_nExitCode;
            Dispatch(&m);
            break;
        case LOOP_DEEP:
            if (PeekMessageA(&m, NULL, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE))
                Dispatch(&m);
            else if (!DeepPump())
                return g_nExitCode;
            break;
        }
    }
    return g_nExitCode;
}

// The second GUI thread: its own loop, and the windows it is asked to make.
DWORD WINAPI Thread2(LPVOID)
{
    MSG m;
    PeekMessageA(&m, NULL, 0, 0, PM_NOREMOVE);  // the thread's queue
    SetEvent(g_hThread2Done);
    while (GetMessageA(&m, NULL, 0, 0) > 0) {
        if (m.message == WM_PROBE_RUN && !m.hwnd) {
            CmdWindow(*g_pThread2Args);
            SetEvent(g_hThread2Done);
            continue;
        }
        Dispatch(&m);
    }
    return 0;
}

void CmdThread()
{
    if (g_idThread2)
        return Reply("ok %lu", g_idThread2);
    HANDLE h = CreateThread(NULL, 0, Thread2, NULL, 0, &g_idThread2);
    if (!h || WaitForSingleObject(g_hThread2Done, SEND_TIMEOUT_MS) != WAIT_OBJECT_0)
        return Reply("err thread %lu", GetLastError());
    CloseHandle(h);
    Reply("ok %lu", g_idThread2);
}

}  // namespace

int main(int argc, char** argv)
{
    DWORD lifetimeMs = 300 * 1000;
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], "--lifetime=", 11))
            lifetimeMs = (DWORD)strtoul(argv[i] + 11, NULL, 10) * 1000;
    g_hStdout = GetStdHandle(STD_OUTPUT_HANDLE);
    g_uMsWheelRoll = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    InitializeCriticalSection(&g_csLog);
    g_hThread2Done = CreateEventA(NULL, FALSE, FALSE, NULL);

    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.lpfnWndProc = ControlWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "ProbeControl";
    RegisterClassA(&wc);
    g_hwndControl = CreateWindowExA(0, "ProbeControl", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                    GetModuleHandleA(NULL), NULL);
    if (!g_hwndControl) {
        Reply("err control window %lu", GetLastError());
        return 2;
    }
    CreateThread(NULL, 0, WatchdogThread, (LPVOID)(UINT_PTR)lifetimeMs, 0, NULL);
    CreateThread(NULL, 0, ReaderThread, NULL, 0, NULL);
    Reply("ok ready pid=%lu tid=%lu", GetCurrentProcessId(), GetCurrentThreadId());
    // The windows go with the process: destroying a shown top-level window
    // one by one costs Wine 2 s each without a window manager.
    ExitProcess((UINT)MessageLoop());
}
