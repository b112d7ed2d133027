"""The hook library is loaded into every process: it must load no other
library by a bare name, write no file and read only the registry keys of
its settings and the system's wheel setting. The controller must take its
RolvikD from its own folder only, so that a RolvikD.dll planted in the
current directory or on the path is never loaded (decoy_rolvikd.dll, copied
under that name, records every process that loads it). The launcher runs
what the user stored, as stored, whatever the clicked window is called.

The image is read with MinGW's objdump: its import table and its strings.
What the library does at run time with the registry is checked in the
Win32 layer (reliability_security_test.cpp), which watches its calls."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "launchee"))

from harness import BIN, WM_MOUSEWHEEL, WM_VSCROLL, SB_LINEDOWN  # noqa: E402
from support import CONTROLLER_TITLE, EXE_KEYS, ControllerCase, wait_until  # noqa: E402

DLL = os.path.join(BIN, "RolvikD.dll")
DECOY = os.path.join(BIN, "decoy_rolvikd.dll")
UM_GETHOOK = 1034
WM_CLOSE = 0x0010

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "msvcrt.dll"}
# Whatever could bring another library into the process or start a program.
LOADERS = {"LoadLibraryA", "LoadLibraryW", "LoadLibraryExA", "LoadLibraryExW", "LdrLoadDll", "GetProcAddress",
           "LoadModule", "WinExec", "CreateProcessA", "CreateProcessW", "ShellExecuteA", "ShellExecuteExA",
           "CoCreateInstance", "CoInitialize", "CoInitializeEx", "LoadPackagedLibrary"}
# Whatever could open, create or change a file. msvcrt's fwrite and
# vfprintf stay: MinGW's start-up code reports a failed relocation on the
# already open stderr before it aborts; no function that opens a file is
# there to give them another stream.
FILE_WRITERS = {"CreateFileA", "CreateFileW", "OpenFile", "_lcreat", "_lopen", "_lwrite", "_hwrite", "WriteFile",
                "WriteFileEx", "CopyFileA", "CopyFileW", "MoveFileA", "MoveFileW", "DeleteFileA", "DeleteFileW",
                "CreateDirectoryA", "CreateDirectoryW", "SetFileAttributesA", "fopen", "_wfopen", "freopen",
                "_open", "_wopen", "_sopen", "_creat", "_fdopen", "WritePrivateProfileStringA",
                "WriteProfileStringA", "CreateFileMappingA", "CreateNamedPipeA", "CreateMailslotA"}
REGISTRY_READERS = {"RegOpenKeyA", "RegOpenKeyExA", "RegQueryValueExA", "RegCloseKey"}
# The registry texts the library may hold: its settings and the wheel setting.
ALLOWED_KEYS = {r"Control Panel\Desktop", r"SOFTWARE\Quarnel\Rolvik\DoubleClick",
                "SOFTWARE\\Quarnel\\Rolvik\\Class\\Pan\\", "SOFTWARE\\Quarnel\\Rolvik\\Class\\Scroll\\"}


def imports(path):
    """{dll name (lower case): set of imported names}."""
    # The x86_64 objdump reads both flavors.
    text = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True,
                          timeout=60, check=True).stdout
    out, cur = {}, None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            cur = out.setdefault(m.group(1).lower(), set())
            continue
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if cur is not None and m:
            cur.add(m.group(1))
        elif cur is not None and not line.strip():
            pass
        elif line.startswith("There is an export table") or line.startswith("The Export Tables"):
            cur = None
    return out


def strings(path, minimum=4):
    data = open(path, "rb").read()
    return [m.group().decode("latin-1") for m in re.finditer(rb"[\x20-\x7e]{%d,}" % minimum, data)]


class HookLibraryImage(unittest.TestCase):

    def setUp(self):
        if not os.path.exists(DLL):
            self.skipTest("RolvikD.dll not built")
        self.imports = imports(DLL)

    def test_imports_only_system_libraries_and_nothing_that_loads_or_writes(self):
        self.assertTrue(self.imports, "no import table read")
        self.assertLessEqual(set(self.imports), SYSTEM_DLLS, "libraries imported")
        every = set().union(*self.imports.values())
        self.assertEqual(set(), every & LOADERS, "functions that load a library or start a program")
        self.assertEqual(set(), every & FILE_WRITERS, "functions that open or write a file")
        registry = set(n for n in self.imports.get("advapi32.dll", set()))
        self.assertLessEqual(registry, REGISTRY_READERS, "registry functions: only reading")

    def test_names_no_other_library_and_only_its_own_keys(self):
        texts = strings(DLL)
        names = set(self.imports) | {"rolvikd.dll"}
        libraries = [t for t in texts if re.search(r"\.(dll|exe|drv|ocx|cpl)\b", t, re.I)]
        foreign = [t for t in libraries if t.lower() not in names]
        self.assertEqual([], foreign, "library or program names in the image")
        # A key path has words on both sides of a separator; machine code
        # read as text ("=N>\>") has none.
        keys = {t for t in texts if re.search(r"[A-Za-z]{2}\\[A-Za-z]{2}", t) and not t.startswith("  ")}
        self.assertLessEqual(keys, ALLOWED_KEYS, "registry paths in the image")
        self.assertIn(r"Control Panel\Desktop", keys)


class PlantedLibrary(ControllerCase):
    """A decoy RolvikD.dll in the current directory and first on the path of
    the controller and of an application."""

    def setUp(self):
        super().setUp()
        if not os.path.exists(DECOY):
            self.skipTest("decoy_rolvikd.dll not built")
        self.planted = os.path.join(self.env.root, "planted")
        os.makedirs(self.planted, exist_ok=True)
        shutil.copyfile(DECOY, os.path.join(self.planted, "RolvikD.dll"))
        self.mark = os.path.join(self.env.root, "decoy-loaded.txt")
        self.addCleanup(lambda: os.path.exists(self.mark) and os.remove(self.mark))
        self.addCleanup(shutil.rmtree, self.planted, True)
        win = lambda p: "Z:" + p.replace("/", "\\")
        self.planted_env = dict(self.env.env, ROLVIK_DECOY_MARK=win(self.mark), WINEPATH=win(self.planted))

    def marks(self):
        try:
            with open(self.mark, "rb") as f:
                return f.read().decode("latin-1").split("\r\n")[:-1]
        except FileNotFoundError:
            return []

    def test_the_decoy_tells_when_it_is_loaded_by_name(self):
        # The control: a program that loads RolvikD.dll from its own folder
        # (hookhost does) takes the decoy, and the decoy writes its mark.
        shutil.copyfile(os.path.join(BIN, "hookhost.exe"), os.path.join(self.planted, "hookhost.exe"))
        p = subprocess.run([os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "wine-exec"),
                            os.path.join(self.planted, "hookhost.exe"), "--lifetime=1"],
                           env=self.planted_env, cwd=self.planted, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        self.assertTrue(wait_until(self.marks, 5.0), "the decoy wrote no mark (hookhost: %r)" % p.stdout[:200])

    def test_controller_and_hooked_application_never_load_the_planted_library(self):
        controller = self.start_program(os.path.join(BIN, "Rolvik.exe"), env=self.planted_env, cwd=self.planted)
        hwnd = wait_until(lambda: self.tool.find(CONTROLLER_TITLE), self.CONTROLLER_START_LIMIT)
        self.assertTrue(hwnd, "the controller did not start")
        self.controller_hwnd, self.controller = hwnd, controller
        self.addCleanup(self.stop_controller)
        ok, hook, _ = self.tool.send(hwnd, UM_GETHOOK, 0, 0)
        self.assertTrue(ok and hook, "the controller installed no hook")

        # An application started in the planted folder gets the library
        # through the hook: the one beside the controller.
        probe = self.start_probe()
        probe.window("main", cls="ProbePlanted", title="planted", x=40, y=60, w=320, h=220)
        x, y = probe.center("main")
        self.x.mousemove(x, y)
        probe.settle()
        probe.clear()
        self.x.wheel_down(1)
        got = probe.wait_for(lambda es: any(e.msg == WM_MOUSEWHEEL for e in es), 3.0)
        self.require_input(got, "wheel notch")
        probe.settle()
        requests = [e for e in probe.take(wins=["main"], msgs=(WM_VSCROLL,)) if e.wparam == SB_LINEDOWN]
        self.assertEqual(3, len(requests), "the notch was not turned into requests by the real library")
        time.sleep(0.5)
        self.assertEqual([], self.marks(), "the planted RolvikD.dll was loaded")


class LauncherRunsWhatWasStored(ControllerCase):

    def test_the_clicked_window_names_reach_no_command_line(self):
        self.install_launchee(r"rolvik-test\launchee.exe")
        stored = r"C:\rolvik-test\launchee.exe /stored"
        self.reg_set(EXE_KEYS[1], stored)
        self.start_controller()
        probe = self.start_probe()
        # Names that would change a command line if they reached one.
        probe.window("evil", cls='Evil" /x & C:\\rolvik-test\\launchee.exe /class',
                     title='" /title C:\\rolvik-test\\launchee.exe', x=40, y=60, w=320, h=220)
        before = len(self.log.starts())
        self.middle_click(probe, "evil", 1)
        start = self.wait_start(before)
        self.assertIsNotNone(start, "nothing started")
        self.assertEqual(stored.encode(), start["cmd"], "command line")
        self.assertEqual(b"c:\\rolvik-test", start["cwd"].lower(), "working directory")
        time.sleep(1.0)
        self.assertEqual(1, len(self.log.starts()) - before, "programs started")
        # Any process may ask; it still gets only what was stored.
        for lparam in (0, 0x41414141):
            before = len(self.log.starts())
            self.tool.send(self.controller_hwnd, 1026, 1, lparam)
            start = self.wait_start(before)
            self.assertIsNotNone(start)
            self.assertEqual(stored.encode(), start["cmd"], "command line of a request from elsewhere")


if __name__ == "__main__":
    unittest.main()
