// The launcher's and the dialogs' checks take texts from other programs: the
// class name captured into the adjustment dialog (and typed there), the
// field texts of the launch settings, a browsed path. A class name passes
// only when both of its keys hold it whole, below its own class's key and
// nowhere else; every text written fits its buffer and is terminated.
#include <string>

#include "fuzz_input.h"
#include "launch_logic.h"
#include "settings_rules.h"

static bool HasRealBackslash(const char* s, bool dbcs)
{
    for (size_t i = 0; s[i]; ++i) {
        if (dbcs && Cp932Lead((unsigned char)s[i]) && s[i + 1]) {
            ++i;
            continue;
        }
        if (s[i] == '\\')
            return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    uint8_t pick = in.U8();
    bool dbcs = pick & 1;
    size_t cb = (pick & 2) ? in.U32() % 1100 : 512;
    std::vector<char> name = in.Text();
    std::vector<char> other = in.Text();
    LeadByteTest lead = dbcs ? Cp932Lead : nullptr;

    ClassNameCheck check = CheckClassName(name.data(), lead);
    FUZZ_CHECK(check >= CLASSNAME_OK && check <= CLASSNAME_TOO_LONG);
    FUZZ_CHECK((ClassNameRefusalString(check) == 0) == (check == CLASSNAME_OK));
    for (int kind = SWITCH_SCROLL; kind <= SWITCH_PAN; ++kind) {
        SwitchOp op;
        memset(&op, 0x55, sizeof op);
        ClassNameCheck planned = PlanClassSwitch(kind, name.data(), pick & 4, lead, &op);
        FUZZ_CHECK(planned == check);
        if (check != CLASSNAME_OK)
            continue;
        FUZZ_CHECK(name[0] != '\0');
        FUZZ_CHECK(!HasRealBackslash(name.data(), dbcs));
        std::string want = std::string(kind ? ROLVIK_KEY_PAN_PREFIX : ROLVIK_KEY_SCROLL_PREFIX) + name.data();
        FUZZ_CHECK(want == op.szKey);
        FUZZ_CHECK(op.nFailure == (kind ? 22 : 21));
        FUZZ_CHECK(op.kind == ((pick & 4) ? SWITCHOP_DELETE : SWITCHOP_STORE_FALSE));
    }

    char* out = (char*)malloc(cb ? cb : 1);
    size_t n = BrowseInitialName(name.data(), cb ? out : nullptr, cb);
    if (cb) {
        FUZZ_CHECK(n < cb && out[n] == '\0' && strlen(out) == n);
        FUZZ_CHECK(strchr(out, '"') == nullptr || name[0] != '"');
    }
    n = QuoteBrowsedPath(other.data(), cb ? out : nullptr, cb);
    if (cb) {
        FUZZ_CHECK(n < cb && out[n] == '\0' && strlen(out) == n);
        // Never a different program: the path comes back whole or not at all.
        FUZZ_CHECK(n == 0 || strstr(out, other.data()) != nullptr);
    }
    // The descriptions come from the string table; any texts must fit or be refused.
    n = BuildBrowseFilter(name.data(), (pick & 32) ? nullptr : other.data(), cb ? out : nullptr, cb);
    FUZZ_CHECK(n <= cb);
    if (cb && n)
        FUZZ_CHECK(out[n - 1] == '\0' && out[n - 2] == '\0');
    free(out);

    LaunchStore plan[LAUNCH_SETTING_COUNT];
    PlanLaunchSettings(name.data(), other.data(), (pick & 8) ? nullptr : name.data(), pick & 16, plan);
    for (int i = 0; i < LAUNCH_SETTING_COUNT; ++i) {
        FUZZ_CHECK(plan[i].cbText == BoundedLength(plan[i].pszText, TEXT_LIMIT - 1));
        FUZZ_CHECK(plan[i].nFailure == 11 + i);
    }
    intptr_t code = (intptr_t)(int32_t)in.U32();
    const char* key = GetLaunchKey(code);
    FUZZ_CHECK((key != nullptr) == (code >= 1 && code <= 3));
    uint32_t start = in.U32(), now = in.U32();
    FUZZ_CHECK(LaunchTimeLeft(start, now) <= (uint32_t)LAUNCH_WAIT_MS);
    return 0;
}
