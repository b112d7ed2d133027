// SplitLaunchCommand takes the stored command line (any bytes the user or
// another program put into ExeName_*) and a buffer of any size. The
// directory written always fits, is terminated, and is the command's own
// bytes before its last backslash with the quote characters left out.
#include "fuzz_input.h"
#include "launch_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    size_t cb = in.U8() % 24 == 0 ? (size_t)in.U32() % 2048 : TEXT_LIMIT;
    bool dbcs = in.Bool();
    std::vector<char> command = in.Rest();
    command.push_back('\0');
    char* cmd = (char*)malloc(command.size());
    memcpy(cmd, command.data(), command.size());
    char* dir = (char*)malloc(cb ? cb : 1);
    memset(dir, 'U', cb ? cb : 1);

    size_t n = SplitLaunchCommand(cmd, cb ? dir : nullptr, cb, dbcs ? Cp932Lead : nullptr);
    if (cb == 0) {
        FUZZ_CHECK(n == 0);
    } else {
        FUZZ_CHECK(n < cb);
        FUZZ_CHECK(dir[n] == '\0');
        FUZZ_CHECK(strlen(dir) == n);
        // The directory is the command without its quote characters, cut
        // short; a double-byte character keeps both its bytes, whatever the
        // second one is.
        size_t j = 0;
        for (size_t i = 0; cmd[i] && j < n; ++i) {
            if (dbcs && Cp932Lead((unsigned char)cmd[i]) && cmd[i + 1]) {
                FUZZ_CHECK(dir[j] == cmd[i]);
                if (++j < n)
                    FUZZ_CHECK(dir[j++] == cmd[++i]);
                continue;
            }
            if (cmd[i] == '"')
                continue;
            FUZZ_CHECK(dir[j] == cmd[i]);
            ++j;
        }
        FUZZ_CHECK(j == n);
        FUZZ_CHECK(n == 0 || strchr(cmd, '\\') != nullptr);
    }
    // The same command without its terminator's neighbourhood: a NULL test
    // of lead bytes sees single bytes only and still stays within bounds.
    SplitLaunchCommand(cmd, dir, cb ? cb : 1, nullptr);
    free(dir);
    free(cmd);
    return 0;
}
