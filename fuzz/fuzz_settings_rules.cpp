// The settings store's pure rules take class names from any window and value
// texts from the registry: the key text is always the prefix and as much of
// the class name as fits, terminated; the value rules and the text tests
// agree with the C library's comparisons.
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "protocol.h"
#include "settings_rules.h"

static bool BeginsWith(const char* text, const char* literal)
{
    return strncmp(text, literal, strlen(literal)) == 0;
}

static bool EndsWith(const char* text, const char* literal)
{
    size_t lt = strlen(text), ll = strlen(literal);
    return lt >= ll && memcmp(text + lt - ll, literal, ll) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    int kind = in.U8() & 1;
    size_t cb = in.U8() % 8 == 0 ? in.U32() % 1200 : TEXT_LIMIT;
    std::vector<char> a = in.Text();
    std::vector<char> b = in.Text();

    char* key = (char*)malloc(cb ? cb : 1);
    size_t n = FormatClassKey(kind, a.data(), cb ? key : nullptr, cb);
    if (cb == 0) {
        FUZZ_CHECK(n == 0);
    } else {
        const char* prefix = kind ? ROLVIK_KEY_PAN_PREFIX : ROLVIK_KEY_SCROLL_PREFIX;
        std::string want = std::string(prefix) + a.data();
        if (want.size() > cb - 1)
            want.resize(cb - 1);
        FUZZ_CHECK(n == want.size());
        FUZZ_CHECK(memcmp(key, want.c_str(), n + 1) == 0);
    }
    free(key);

    // The value rules read exactly one registry text.
    char* value = (char*)malloc(a.size());
    memcpy(value, a.data(), a.size());
    FUZZ_CHECK(IsSwitchOffText(value) == (strcmp(value, "FALSE") == 0));
    FUZZ_CHECK(IsDoubleClickOnText(value) == (strcmp(value, "TRUE") == 0));
    FUZZ_CHECK(TextBeginsWith(value, b.data()) == BeginsWith(value, b.data()));
    FUZZ_CHECK(TextEquals(value, b.data()) == (strcmp(value, b.data()) == 0));
    if (strlen(value) < TEXT_LIMIT && strlen(b.data()) < TEXT_LIMIT)
        FUZZ_CHECK(TextEndsWith(value, b.data()) == EndsWith(value, b.data()));
    FUZZ_CHECK(BoundedLength(value, 7) == (strlen(value) < 7 ? strlen(value) : 7));
    free(value);
    return 0;
}
