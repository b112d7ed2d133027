// A stand-in RolvikD.dll that tells on itself: when a process loads it, it
// appends "loaded PID PROGRAM" to the file named by ROLVIK_DECOY_MARK. Its
// exports have RolvikD's names and do nothing, so that a program that took
// it would run on and the test would see the mark rather than a crash.
#include <windows.h>

static void Mark()
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("ROLVIK_DECOY_MARK", path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return;
    HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return;
    char line[MAX_PATH + 64], program[MAX_PATH];
    GetModuleFileNameA(NULL, program, sizeof program);
    wsprintfA(line, "loaded %lu %s\r\n", GetCurrentProcessId(), program);
    DWORD written;
    WriteFile(h, line, lstrlenA(line), &written, NULL);
    CloseHandle(h);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        Mark();
    return TRUE;
}

extern "C" __declspec(dllexport) LRESULT CALLBACK GetMsgProc(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(NULL, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK CallWndProc(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(NULL, code, wParam, lParam);
}

extern "C" __declspec(dllexport) int WINAPI QueryRegVakue(HKEY, LPCSTR, LPSTR buffer, DWORD size)
{
    if (buffer && size)
        buffer[0] = 0;
    return 0;
}

extern "C" __declspec(dllexport) int WINAPI QueryVersion(void)
{
    return 400;
}
