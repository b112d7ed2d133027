// RolvikDemo: something to try Rolvik on. A window of long text with both
// scroll bars that, like the programs written before wheel mice, scrolls only
// when asked by WM_VSCROLL and WM_HSCROLL. WM_MOUSEWHEEL is left to
// DefWindowProcA, so whatever the wheel does here is Rolvik's doing.
//
//   RolvikDemo.exe [X Y WIDTH HEIGHT]
//
// The title tells the first line and column shown. It paints as a
// well-behaved program does: a request moves the pixels already drawn and
// leaves only the uncovered lines to WM_PAINT, and the title and bars follow
// once the requests of a burst are done (the bars' position at once), so a
// pan shows its pace rather than the cost of repainting.
#include <windows.h>
#include <stdio.h>

static const char kClassName[] = "RolvikDemo";
static const int kLines = 400;
static const int kColumns = 160;   // the longest line
static const int kMargin = 4;      // pixels left of the text

// Short lines: the whole text fits the window scripts/run opens.
static const char* const kIntro[] = {
    "This window knows nothing of the wheel. It",
    "scrolls only when asked by WM_VSCROLL and",
    "WM_HSCROLL, as programs written before wheel",
    "mice do: its scroll bars and Rolvik ask it.",
    "",
    "Turn the wheel over it: Rolvik sends it line",
    "requests, as many per notch as the mouse",
    "settings say (twice as many with Shift held).",
    "",
    "Hold the wheel down and drag: it pans in eight",
    "directions, 20 lines a second near where the",
    "drag began, 60 farther out; the cursor shows",
    "the direction.",
    "",
};
static const int kIntroLines = sizeof kIntro / sizeof kIntro[0];

static const char* const kWords[] = {
    "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
    "india", "juliett", "kilo", "lima", "mike", "november", "oscar", "papa",
};

static int nTop;          // first line shown
static int nLeft;         // first column shown
static int cyLine = 16;   // pixels per line
static int cxChar = 8;    // pixels per column
static int nPageLines = 1;
static int nPageColumns = 1;
static HFONT hfontText;
static bool fFollowPosted;   // a WM_APP_FOLLOW is on its way

// Posted to itself after a request: the title and the bars follow the view
// once the requests sent meanwhile have been taken.
enum { WM_APP_FOLLOW = WM_APP + 1 };

// Line n of the text into szLine (kColumns + 1 bytes); returns its length.
static int LineText(int n, char* szLine)
{
    if (n < kIntroLines)
        return lstrlenA(lstrcpyA(szLine, kIntro[n]));
    int cch = wsprintfA(szLine, "%4d ", n + 1);
    // The longest word and its blank fit in the 12 bytes left.
    for (int i = n; cch < kColumns - 12; i += 7)
        cch += wsprintfA(szLine + cch, "%s ", kWords[i % 16]);
    return cch;
}

static int Clamp(int v, int lo, int hi)
{
    if (v > hi)
        v = hi;
    return v < lo ? lo : v;
}

static void UpdateTitle(HWND hwnd)
{
    char szTitle[96];
    wsprintfA(szTitle, "Rolvik demo - line %d of %d, column %d", nTop + 1, kLines, nLeft + 1);
    SetWindowTextA(hwnd, szTitle);
}

static void SetBars(HWND hwnd, BOOL fRedraw)
{
    SCROLLINFO si;
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = kLines - 1;
    si.nPage = nPageLines;
    si.nPos = nTop;
    SetScrollInfo(hwnd, SB_VERT, &si, fRedraw);
    si.nMax = kColumns - 1;
    si.nPage = nPageColumns;
    si.nPos = nLeft;
    SetScrollInfo(hwnd, SB_HORZ, &si, fRedraw);
}

// The first line or column that a scroll bar request asks for.
static int ScrollTarget(HWND hwnd, int nBar, int nCode, int nPos, int nPage)
{
    switch (nCode) {
    case SB_LINEUP:
        return nPos - 1;
    case SB_LINEDOWN:
        return nPos + 1;
    case SB_PAGEUP:
        return nPos - nPage;
    case SB_PAGEDOWN:
        return nPos + nPage;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return 0x7FFFFFFF;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The 32-bit track position: wParam holds only 16 bits of it.
        SCROLLINFO si;
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        return GetScrollInfo(hwnd, nBar, &si) ? si.nTrackPos : nPos;
    }
    default:   // SB_ENDSCROLL and codes of no meaning here
        return nPos;
    }
}

static void Scroll(HWND hwnd, int nBar, int nCode)
{
    int nOldTop = nTop, nOldLeft = nLeft;
    if (nBar == SB_VERT)
        nTop = Clamp(ScrollTarget(hwnd, nBar, nCode, nTop, nPageLines), 0, kLines - nPageLines);
    else
        nLeft = Clamp(ScrollTarget(hwnd, nBar, nCode, nLeft, nPageColumns), 0, kColumns - nPageColumns);
    if (nTop == nOldTop && nLeft == nOldLeft)
        return;
    // The pixels move now; the uncovered lines are painted when the queue
    // runs empty, once for all the requests of a burst.
    ScrollWindowEx(hwnd, (nOldLeft - nLeft) * cxChar, (nOldTop - nTop) * cyLine, NULL, NULL, NULL,
                   NULL, SW_INVALIDATE | SW_ERASE);
    // The bars know the position at once (others read it there); they are
    // drawn with the title.
    SetBars(hwnd, FALSE);
    if (!fFollowPosted)
        fFollowPosted = PostMessageA(hwnd, WM_APP_FOLLOW, 0, 0) != FALSE;
}

static void Follow(HWND hwnd)
{
    fFollowPosted = false;
    SetBars(hwnd, TRUE);
    UpdateTitle(hwnd);
}

static void Resize(HWND hwnd, int cx, int cy)
{
    nPageLines = Clamp(cy / cyLine, 1, kLines);
    nPageColumns = Clamp((cx - kMargin) / cxChar, 1, kColumns);
    nTop = Clamp(nTop, 0, kLines - nPageLines);
    nLeft = Clamp(nLeft, 0, kColumns - nPageColumns);
    SetBars(hwnd, TRUE);
    UpdateTitle(hwnd);
    InvalidateRect(hwnd, NULL, TRUE);
}

static void Paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    HGDIOBJ hfontOld = SelectObject(hdc, hfontText);
    SetBkMode(hdc, TRANSPARENT);
    int nFirst = nTop + ps.rcPaint.top / cyLine;
    int nLast = Clamp(nTop + (ps.rcPaint.bottom + cyLine - 1) / cyLine, 0, kLines - 1);
    char szLine[kColumns + 1];
    for (int n = nFirst; n <= nLast; ++n) {
        int cch = LineText(n, szLine);
        TextOutA(hdc, kMargin - nLeft * cxChar, (n - nTop) * cyLine, szLine, cch);
    }
    SelectObject(hdc, hfontOld);
    EndPaint(hwnd, &ps);
}

static LRESULT CALLBACK DemoWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_VSCROLL:
        Scroll(hwnd, SB_VERT, LOWORD(wParam));
        return 0;
    case WM_HSCROLL:
        Scroll(hwnd, SB_HORZ, LOWORD(wParam));
        return 0;
    case WM_SIZE:
        Resize(hwnd, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_APP_FOLLOW:
        Follow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

static void SelectTextFont(void)
{
    // Columns line up only in a fixed-pitch font; the stock one is a coarse
    // bitmap font on some systems.
    hfontText = CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            FIXED_PITCH | FF_MODERN, "Courier New");
    if (!hfontText)
        hfontText = (HFONT)GetStockObject(ANSI_FIXED_FONT);
    HDC hdc = GetDC(NULL);
    HGDIOBJ hfontOld = SelectObject(hdc, hfontText);
    TEXTMETRICA tm;
    if (GetTextMetricsA(hdc, &tm)) {
        cyLine = tm.tmHeight + tm.tmExternalLeading;
        cxChar = tm.tmAveCharWidth;
    }
    SelectObject(hdc, hfontOld);
    ReleaseDC(NULL, hdc);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow)
{
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
    int v[4];
    if (sscanf(lpCmdLine, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4 && v[2] > 0 && v[3] > 0) {
        x = v[0];
        y = v[1];
        cx = v[2];
        cy = v[3];
    }
    SelectTextFont();

    WNDCLASSA wc = {};
    wc.lpfnWndProc = DemoWndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(NULL, (LPCSTR)IDI_APPLICATION);
    wc.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc))
        return 1;
    HWND hwnd = CreateWindowExA(0, kClassName, "Rolvik demo", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                                x, y, cx, cy, NULL, NULL, hInstance, NULL);
    if (!hwnd)
        return 1;
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);

    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
