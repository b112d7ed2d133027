// The first settings of the real Rolvik.exe: on a profile without scroll
// switches, a start on 400 stores the platform's wheel-aware classes off;
// on 95 and 0 it stores nothing; a profile with the key is left alone; a
// refused store is silent.
#include "controller_fixture.h"

#include <algorithm>

namespace {

using namespace ctl;

const char kQuarnelKey[] = "SOFTWARE\\Quarnel";

// The settings tree is removed before and after the case.
class FreshProfile {
public:
    FreshProfile() { DeleteKeyTree(kQuarnelKey); }
    ~FreshProfile() { DeleteKeyTree(kQuarnelKey); }
};

// The default value of a key as (type, bytes); type 0 when there is none.
struct Value {
    DWORD type;
    std::string bytes;
};

Value DefaultValueOf(const std::string& path)
{
    Value v = {0, ""};
    HKEY hk;
    if (RegOpenKeyA(HKEY_CURRENT_USER, path.c_str(), &hk) != ERROR_SUCCESS)
        return v;
    char data[TEXT_LIMIT];
    DWORD cb = sizeof data, type = 0;
    if (RegQueryValueExA(hk, "", NULL, &type, reinterpret_cast<BYTE*>(data), &cb) == ERROR_SUCCESS) {
        v.type = type;
        v.bytes.assign(data, cb);
    }
    RegCloseKey(hk);
    return v;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> WheelAwareNames()
{
    ClassList classes = WheelAwareClasses();
    return Sorted(std::vector<std::string>(classes.names, classes.names + classes.count));
}

struct VersionCase {
    const char* version;
    bool fStores;
};

void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << c.version;
}

class ControllerFirstSettings : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ControllerFirstSettings, FreshProfileGetsTheWheelAwareClassesOffOnlyOn400)
{
    const VersionCase& c = GetParam();
    ASSERT_TRUE(NoControllerRunning());
    FreshProfile profile;
    WineVersion version(c.version);
    ASSERT_TRUE(version.ok());
    Controller controller;
    ASSERT_TRUE(controller.Launch());

    if (!c.fStores) {
        EXPECT_FALSE(KeyExists(kQuarnelKey)) << c.version << ": something was stored";
    } else {
        EXPECT_EQ(WheelAwareNames(), Sorted(SubkeysOf(ROLVIK_KEY_SCROLL_BASE))) << c.version;
        for (const std::string& name : WheelAwareNames()) {
            Value v = DefaultValueOf(ROLVIK_KEY_SCROLL_PREFIX + name);
            EXPECT_EQ(DWORD(REG_SZ), v.type) << name;
            EXPECT_EQ(std::string("FALSE", 6), v.bytes) << name << ": the dialog's store, terminator included";
            EXPECT_TRUE(SubkeysOf((ROLVIK_KEY_SCROLL_PREFIX + name).c_str()).empty()) << name;
        }
        // The pan switches are not touched, nor anything else.
        EXPECT_EQ(std::vector<std::string>{"Class"}, SubkeysOf(ROLVIK_REG_ROOT)) << c.version;
        EXPECT_EQ(std::vector<std::string>{"Scroll"}, SubkeysOf(ROLVIK_REG_ROOT "\\Class")) << c.version;
    }
    // The start-up went on as ever: hooks by platform code, Close ends it.
    EXPECT_NE(0, Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_GETMESSAGE, 0)) << c.version;
    EXPECT_EQ(c.fStores, Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_CALLWNDPROC, 0) != 0) << c.version;
    EXPECT_TRUE(controller.Close());
    EXPECT_EQ(0u, controller.ExitCode());
}

INSTANTIATE_TEST_SUITE_P(WineVersions, ControllerFirstSettings,
                         ::testing::Values(VersionCase{"win10", true}, VersionCase{"nt40", true},
                                           VersionCase{"win95", false}, VersionCase{"nt351", false},
                                           VersionCase{"win31", false}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             return std::string(info.param.version);
                         });

TEST(ControllerFirstSettingsKept, AProfileWithTheScrollKeyIsLeftAsItIs)
{
    ASSERT_TRUE(NoControllerRunning());
    WineVersion version("nt40");
    ASSERT_TRUE(version.ok());
    const std::string prefix = ROLVIK_KEY_SCROLL_PREFIX;
    // What the profile holds under "Class\Scroll" before the start.
    struct Case {
        const char* what;
        std::vector<std::string> off;
    } cases[] = {
        {"an empty key: every class switched on again", {}},
        {"Edit switched back on, ListBox still off", {"ListBox"}},
        {"only a class of the user's", {"SomeApp"}},
    };
    for (const Case& c : cases) {
        FreshProfile profile;
        ASSERT_EQ(0, RegSetValueA(HKEY_CURRENT_USER, ROLVIK_REG_ROOT "\\Class\\Pan\\Edit", REG_SZ, "FALSE", 6));
        HKEY hk;
        ASSERT_EQ(0, RegCreateKeyA(HKEY_CURRENT_USER, ROLVIK_KEY_SCROLL_BASE, &hk));
        RegCloseKey(hk);
        for (const std::string& name : c.off)
            ASSERT_EQ(0, RegSetValueA(HKEY_CURRENT_USER, (prefix + name).c_str(), REG_SZ, "FALSE", 6));
        // Two starts in a row: neither stores anything.
        for (int start = 1; start <= 2; ++start) {
            Controller controller;
            ASSERT_TRUE(controller.Launch()) << c.what;
            EXPECT_EQ(Sorted(c.off), Sorted(SubkeysOf(ROLVIK_KEY_SCROLL_BASE))) << c.what << ", start " << start;
            for (const std::string& name : c.off)
                EXPECT_EQ(std::string("FALSE", 6), DefaultValueOf(prefix + name).bytes) << c.what << ": " << name;
            EXPECT_EQ(std::string("FALSE", 6), DefaultValueOf(ROLVIK_REG_ROOT "\\Class\\Pan\\Edit").bytes)
                << c.what << ": the pan switch";
            EXPECT_TRUE(controller.Close()) << c.what;
        }
    }
}

TEST(ControllerFirstSettingsKept, RefusedStoresAreSilentAndTheStartGoesOn)
{
    ASSERT_TRUE(NoControllerRunning());
    FreshProfile profile;
    WineVersion version("nt40");
    ASSERT_TRUE(version.ok());
    // A volatile "Class" key refuses the ordinary subkeys that every store
    // would create below it (Wine: error 1021).
    HKEY hk;
    ASSERT_EQ(0, RegCreateKeyExA(HKEY_CURRENT_USER, ROLVIK_REG_ROOT "\\Class", 0, NULL, REG_OPTION_VOLATILE,
                                 KEY_ALL_ACCESS, NULL, &hk, NULL));
    RegCloseKey(hk);
    ASSERT_NE(0, RegSetValueA(HKEY_CURRENT_USER, ROLVIK_KEY_SCROLL_PREFIX "Probe", REG_SZ, "FALSE", 6))
        << "the refusal cannot be staged";

    Controller controller;
    ASSERT_TRUE(controller.Launch());
    PumpFor(300);
    EXPECT_TRUE(TopWindowsOf(controller.Pid(), "#32770", true).empty()) << "a refused store showed a message";
    EXPECT_FALSE(KeyExists(ROLVIK_KEY_SCROLL_BASE));
    EXPECT_NE(0, Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_GETMESSAGE, 0));
    EXPECT_NE(0, Ask(controller.hwnd(), UM_GETHOOK, GETHOOK_CALLWNDPROC, 0));
    EXPECT_TRUE(controller.Close());
    EXPECT_EQ(0u, controller.ExitCode());
}

}  // namespace
