// Scroll delivery: requests to the window under the pointer, named as coming
// from the scroll bar found beside its edge, each bounded in time; and the
// platform side of a middle-button press. Nothing here keeps state of its
// own: the caller passes what it changes.
#ifndef ROLVIK_CORE_DELIVERY_H
#define ROLVIK_CORE_DELIVERY_H

#include <windows.h>

#include "pan_logic.h"
#include "protocol.h"
#include "settings_rules.h"

// Where the pointer is, read once per notch or step and handed on.
struct PointerFacts {
    POINT pt;
    HWND hwnd;                 // the window under the pointer, or NULL
    char szClass[TEXT_LIMIT];  // its class name, empty when there is none
};

// At the point given (for a wheel message, where the system recorded the
// pointer for it), or where the pointer is now when that is NULL.
void GatherPointerFacts(PointerFacts* facts, const POINT* ptAt);

// The class switch of the window under the pointer (kind SWITCH_SCROLL or
// SWITCH_PAN); nothing under the pointer counts as on.
bool IsPointerClassOn(int kind, const PointerFacts& pointer);

// Where the requests of one delivery go, once the windows left alone are
// left out: the target, the scroll bar named as their sender, and the
// class switch as stored (for wheel requests).
struct ScrollPlan {
    HWND hwndTarget;
    HWND hwndBar;
    ClassSwitch nSwitch;
};

// False when nothing is to be sent, not even the closing move.
// *pfSkipWordWindow is the "OpusWwd" alternation flag.
bool PlanScroll(const PointerFacts& pointer, int nMode, UINT uMsg, int32_t* pfSkipWordWindow, ScrollPlan* plan);

// The requests with their end-scrolls, then the closing move. fnStop, when
// given, is asked before every request after the first: a pan's release
// waiting cuts its step short.
void SendScrollRequests(const ScrollPlan& plan, UINT uMsg, int nCount, int nCode, LPARAM lParamMove,
                        bool (*fnStop)(void) = NULL);

// Both at once: scroll requests to the window under the pointer.
void DeliverScroll(const PointerFacts& pointer, int nMode, int nCount, UINT uMsg, int nCode, LPARAM lParamMove,
                   int32_t* pfSkipWordWindow, bool (*fnStop)(void) = NULL);

// One pan step's requests, horizontal first, to the window under the
// pointer; their closing moves carry the pointer in that window's client
// coordinates. A step that catches up sends many: fnStop (the release
// waiting) is asked between them.
void DeliverPanStep(const PointerFacts& pointer, const PanStep& step, int32_t* pfSkipWordWindow,
                    bool (*fnStop)(void));

// A middle-button press, decided and done except what needs the controller:
// the launch to ask for (LAUNCH_NONE for none) and whether to show the
// neutral pan cursor. The double click, when on, is made here.
struct MiddlePressOutcome {
    int32_t launchCode;
    bool fShowPanCursor;
};

MiddlePressOutcome ActOnMiddlePress(bool shift, bool ctrl, bool alt, const PointerFacts& pointer);

#endif
