// ParseWheelScrollLines reads the registry's "WheelScrollLines" bytes, which
// any program may set to anything. It must stay within the bytes it is
// given and agree with the C library's strtoul in base 10, 32 bits wide.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "wheel_logic.h"

static int32_t Reference(const char* bytes, size_t len)
{
    std::string s(bytes, len);
    s = s.c_str();  // the text ends at its first NUL
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= 9 && s[i] <= 13)))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
        return 0;
    errno = 0;
    unsigned long long v = strtoull(s.c_str() + i, nullptr, 10);
    uint32_t magnitude = (errno == ERANGE || v > 0xFFFFFFFFull) ? 0xFFFFFFFFu : (uint32_t)v;
    return (int32_t)(negative ? 0u - magnitude : magnitude);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the bytes the registry returned: no terminator behind them.
    char* bytes = (char*)malloc(size ? size : 1);
    memcpy(bytes, data, size);
    int32_t got = ParseWheelScrollLines(bytes, size);
    FUZZ_CHECK(got == Reference(bytes, size));
    // The 128-byte buffer of the reader: a shorter length sees a prefix.
    if (size > 128)
        FUZZ_CHECK(ParseWheelScrollLines(bytes, 128) == Reference(bytes, 128));
    free(bytes);
    return 0;
}
