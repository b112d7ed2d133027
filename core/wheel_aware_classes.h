// The platform's own window classes that scroll by the wheel themselves on
// generation 400 (NT 4.0 and later): the hook passes WM_MOUSEWHEEL on to
// them unchanged, so Rolvik's line requests would scroll them a second time.
#ifndef ROLVIK_SHARED_WHEEL_AWARE_CLASSES_H
#define ROLVIK_SHARED_WHEEL_AWARE_CLASSES_H

#include <cstddef>

struct ClassList {
    const char* const* names;
    size_t count;
};

// Class names exactly as the platform reports them.
ClassList WheelAwareClasses();

#endif
