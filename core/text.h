// Bounded reads of a window's texts: the one way both deliverables read a
// class name or a caption.
#ifndef ROLVIK_CORE_TEXT_H
#define ROLVIK_CORE_TEXT_H

#include <windows.h>

#include "protocol.h"

// Into a buffer of TEXT_LIMIT bytes, always terminated; empty for no window
// or when it cannot be read.
void ReadClassName(HWND hwnd, char* buf);
// The caption as the system keeps it. For a window of another process that
// is the system's copy, never a message the application might not answer;
// for one of another thread of this process a bounded WM_GETTEXT.
void ReadWindowTitle(HWND hwnd, char* buf);

#endif
