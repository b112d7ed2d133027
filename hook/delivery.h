// What one wheel notch or pan step does on the platform, with the state it
// changes passed in: the hook library calls it with its per-process state;
// a caller on another thread can gather the same facts and pass its own.
#ifndef ROLVIK_HOOK_DELIVERY_H
#define ROLVIK_HOOK_DELIVERY_H

#include <windows.h>
#include "hook_logic.h"
#include "protocol.h"

// Where the pointer is, read once per notch or step and handed on.
struct PointerFacts {
    POINT pt;
    HWND hwnd;                 // the window under the pointer, or NULL
    char szClass[TEXT_LIMIT];  // its class name, empty when there is none
};

// At the point given (for a wheel message, where the system recorded the
// pointer for it), or where the pointer is now when that is NULL.
void GatherPointerFacts(PointerFacts* facts, const POINT* ptAt);

// Reads a key's default string value into buf; 1 when it holds a non-empty
// text. The buffer always ends up terminated.
int ReadRegDefault(HKEY hive, LPCSTR subkey, LPSTR buf, DWORD cb);

// The class switch of the named class (kind SWITCH_SCROLL or SWITCH_PAN),
// read from the registry now.
int IsClassSwitchOn(int kind, const char* className);

// Lines (or, for the horizontal wheel, characters) per notch, read now.
int ReadWheelUnits(LONG platform, bool horizontal);

// Scroll requests to the window under the pointer; *pfSkipWordWindow is the
// "OpusWwd" alternation flag.
void DeliverScroll(const PointerFacts& pointer, int nMode, int nCount, UINT uMsg, int nCode, LPARAM lParamMove,
                   int32_t* pfSkipWordWindow);

// The facts of one wheel message that only its own thread can read.
struct WheelMessageFacts {
    LONG platform;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT uWheelMsg;
    const char* focusClass;   // class of the window the message went to
    const char* activeTitle;  // title of the active window
    bool shift, ctrl, alt;
};

// Decides one wheel message (either wheel) and acts: an arrow key, or scroll
// requests through DeliverScroll. *carry is the run's remainder.
void ActOnWheel(const WheelMessageFacts& message, const PointerFacts& pointer, WheelCarry* carry,
                int32_t* pfSkipWordWindow);

// One pan step's requests, horizontal first, to the window under the pointer.
void DeliverPanStep(const PointerFacts& pointer, const PanStep& step, LPARAM lParamMove, int32_t* pfSkipWordWindow);

// A middle-button press, decided and done except what needs the controller:
// the launch to ask for (LAUNCH_NONE for none) and whether to show the
// neutral pan cursor. The double click, when on, is made here.
struct MiddlePressOutcome {
    int32_t launchCode;
    bool fShowPanCursor;
};

MiddlePressOutcome ActOnMiddlePress(bool shift, bool ctrl, bool alt, const PointerFacts& pointer);

#endif
