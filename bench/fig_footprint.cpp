// Footprint: the time to load a library into this fresh process and the
// memory it adds, read three ways: GetProcessMemoryInfo's working set and
// private bytes (under Wine these follow the Unix process's own counters),
// and a VirtualQuery walk of the address space (committed private memory,
// and the library's own image).
#include "bench_common.h"

#include <psapi.h>

#include "protocol.h"

struct Memory {
    double workingSetKiB;
    double privateKiB;
    double committedPrivateKiB;
};

static Memory ReadMemory()
{
    Memory m = {0, 0, 0};
    PROCESS_MEMORY_COUNTERS_EX pmc;
    ZeroMemory(&pmc, sizeof pmc);
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&pmc, sizeof pmc)) {
        m.workingSetKiB = pmc.WorkingSetSize / 1024.0;
        m.privateKiB = pmc.PrivateUsage / 1024.0;
    }
    MEMORY_BASIC_INFORMATION mbi;
    for (char* p = NULL; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi; p = (char*)mbi.BaseAddress + mbi.RegionSize) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            m.committedPrivateKiB += mbi.RegionSize / 1024.0;
        if ((char*)mbi.BaseAddress + mbi.RegionSize < p)
            break;
    }
    return m;
}

// Committed bytes of the module's image, and of the writable part of it (the
// pages that become the process's own once written).
static void ImageSize(HMODULE hmod, double* totalKiB, double* writableKiB)
{
    *totalKiB = *writableKiB = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (char* p = (char*)hmod; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi && mbi.AllocationBase == hmod;
         p = (char*)mbi.BaseAddress + mbi.RegionSize) {
        if (mbi.State != MEM_COMMIT)
            continue;
        *totalKiB += mbi.RegionSize / 1024.0;
        if (mbi.Protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY))
            *writableKiB += mbi.RegionSize / 1024.0;
    }
}

static LRESULT CALLBACK PlainWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

int RunLoad(int argc, char** argv)
{
    const char* path = ArgText(argc, argv, "path", NULL);
    if (!path)
        return 2;
    // A window and a message loop first, as in any process the hook reaches.
    HWND hwnd = MakeWindow("RolvikBenchLoad", "RolvikBenchLoad", PlainWndProc, NULL);
    Pump(20);

    Memory before = ReadMemory();
    int64_t t0 = Now();
    HMODULE hmod = LoadLibraryA(path);
    int64_t t1 = Now();
    if (!hmod) {
        EmitText("error", "load-failed");
        return 1;
    }
    Memory loaded = ReadMemory();
    Emit("load_us", TicksToUs(t1 - t0));
    double imageKiB, writableKiB;
    ImageSize(hmod, &imageKiB, &writableKiB);
    Emit("image_kib", imageKiB);
    Emit("image_writable_kib", writableKiB);
    // Absolute, to show whether the platform reports the counter at all.
    Emit("private_usage_total_kib", loaded.privateKiB);
    Emit("ws_kib", loaded.workingSetKiB - before.workingSetKiB);
    Emit("private_kib", loaded.privateKiB - before.privateKiB);
    Emit("committed_private_kib", loaded.committedPrivateKiB - before.committedPrivateKiB);

    // The hook procedure's first calls (no controller running): what the
    // library touches on the message path.
    HOOKPROC proc = (HOOKPROC)GetProcAddress(hmod, "GetMsgProc");
    if (proc) {
        MSG msg;
        ZeroMemory(&msg, sizeof msg);
        msg.hwnd = hwnd;
        static const UINT kMsgs[] = {WM_NULL, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_MBUTTONUP};
        for (UINT m : kMsgs) {
            msg.message = m;
            proc(HC_ACTION, PM_REMOVE, (LPARAM)&msg);
        }
        Pump(20);
        Memory called = ReadMemory();
        Emit("called_ws_kib", called.workingSetKiB - before.workingSetKiB);
        Emit("called_private_kib", called.privateKiB - before.privateKiB);
        Emit("called_committed_private_kib", called.committedPrivateKiB - before.committedPrivateKiB);
    }
    DestroyWindow(hwnd);
    return 0;
}
