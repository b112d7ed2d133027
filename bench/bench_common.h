// Helpers of the measuring process: clock, medians, output, hosts.
#ifndef ROLVIK_BENCH_COMMON_H
#define ROLVIK_BENCH_COMMON_H

#include <windows.h>
#include <stdint.h>

#include "bench_protocol.h"

// QueryPerformanceCounter ticks; the counter is system-wide, so ticks taken
// in two processes compare.
int64_t Now();
double TicksToUs(int64_t ticks);
double TicksToNs(int64_t ticks);
int64_t UsToTicks(double us);

// Median of n values (n > 0); v is reordered.
double Median(double* v, int n);

// One figure per line, "key value", for scripts/bench to read.
void Emit(const char* key, double value);
void EmitText(const char* key, const char* text);

// Waits (bounded) for a host window with that title whose UM_GETHOOK
// answers a hook handle, i.e. whose global hook is in place.
HWND WaitForHost(const char* title, DWORD msTimeout);

// A window of the measuring process; hidden unless rc is given.
// Registers a window class of the bench's: arrow cursor, white background.
void RegisterBenchClass(const char* cls, WNDPROC proc);
HWND MakeWindow(const char* cls, const char* title, WNDPROC proc, const RECT* rc);

// Retrieves and dispatches whatever is queued, for at most ms.
void Pump(DWORD ms);

bool SetWheelLines(int lines);

// Named section shared with the target process.
BenchStamp* OpenStamp(bool create);

// Arguments after the mode: "name=value" pairs.
int ArgInt(int argc, char** argv, const char* name, int def);
const char* ArgText(int argc, char** argv, const char* name, const char* def);

int RunMessages(int argc, char** argv);
int RunTarget(int argc, char** argv);
int RunWheel(int argc, char** argv);
int RunWatch(int argc, char** argv);
int RunPan(int argc, char** argv);
int RunGetCursor(int argc, char** argv);
int RunClock(int argc, char** argv);
int RunLoad(int argc, char** argv);
int RunClose(int argc, char** argv);
int RunIdle(int argc, char** argv);

// Whether the measured messages are dispatched after retrieval.
extern bool g_fDispatch;

// Posted-and-retrieved cost of one message, in ns, measured in a fresh batch.
double PostedRoundNs(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int batch);

#endif
