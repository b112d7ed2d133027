// Where scroll requests go: the scroll-bar probe points and the windows left
// alone. No <windows.h>: built natively for the unit tests and linked into
// both deliverables.
#ifndef ROLVIK_CORE_SCROLL_LOGIC_H
#define ROLVIK_CORE_SCROLL_LOGIC_H

#include <cstdint>

struct Point32 { int32_t x, y; };
struct Rect32 { int32_t left, top, right, bottom; };

// Beside the target's right edge (vertical) or below its bottom edge
// (horizontal), at the pointer's height or column.
Point32 ProbePoint(uint32_t uMsg, Point32 pointer, Rect32 target, int32_t offset);
enum { PROBE_OFFSET = 10 };

// Shell test on the grandparent's class name.
bool IsShellGrandparent(const char* grandparentClass);
// MDI frames are left alone.
bool IsMdiClass(const char* targetClass);

enum AlternationOutcome { ALT_NOT_WORD, ALT_TO_PARENT, ALT_DROP };
// For an "OpusWwd" target flips *flag; yields where the delivery goes.
AlternationOutcome ApplyWordAlternation(const char* targetClass, int32_t* flag);

#endif
