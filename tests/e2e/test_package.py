"""The release package as a user gets it: scripts/package writes the zip and
its checksum; the zip holds exactly the release files, byte for byte the
built ones: the 32-bit flavor at the top and the 64-bit one in x64/, each
needing nothing beyond Windows' own libraries; unpacked into a fresh Wine
prefix (where no build output is reachable), the flavor under test's
controller starts from its folder, installs its hooks from the library beside
it and ends on Close with exit code 0.

The case makes its own prefix and display instead of the run's, so that a
library or runtime left in the run's prefix cannot stand in for a missing
one."""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import harness
from harness import BIN32, BIN64, FLAVOR, ROOT, wait_until

sys.path.insert(0, os.path.join(ROOT, "scripts"))
from winenv import WineEnv  # noqa: E402

WM_COMMAND, SC_CLOSE = 0x0111, 0xF060
UM_GETHOOK = 1034
APP_CAPTION = "ロビク".encode("cp932")

# What Windows 95 and NT 4.0 have of their own; anything else would have to
# travel in the zip.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
               "comdlg32.dll", "msvcrt.dll"}




# Where each flavor lies in the zip, and the file format objdump names.
FOLDERS = {32: ("", "pei-i386"), 64: ("x64/", "pei-x86-64")}


def pe_facts(path):
    """(file format, imported DLL names in lower case) from objdump."""
    # Untranslated: the runs set LC_ALL to Japanese for Wine. The x86_64
    # objdump reads both formats.
    text = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True,
                          timeout=60, check=True, env=dict(os.environ, LC_ALL="C")).stdout
    fmt = re.search(r"file format (\S+)", text)
    return (fmt.group(1) if fmt else None,
            set(n.lower() for n in re.findall(r"^\s*DLL Name: (\S+)", text, re.M)))


class ReleasePackage(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="rolvik-package-test-")
        out = os.path.join(cls.tmp.name, "out")
        p = subprocess.run([os.path.join(ROOT, "scripts", "package"), "--no-build", "--out", out],
                           capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
        if p.returncode != 0:
            cls.tmp.cleanup()
            raise AssertionError("scripts/package failed (exit %d):\n%s%s" % (p.returncode, p.stdout, p.stderr))
        zips = [f for f in os.listdir(out) if f.endswith(".zip")]
        if len(zips) != 1:
            cls.tmp.cleanup()
            raise AssertionError("scripts/package wrote %r, not one zip" % sorted(os.listdir(out)))
        cls.out, cls.zip_name = out, zips[0]
        cls.zip_path = os.path.join(out, zips[0])
        cls.folder = zips[0][:-len(".zip")]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_zip_holds_the_release_files_and_a_matching_checksum(self):
        self.assertRegex(self.zip_name, r"^Rolvik-\d+\.\d+\.zip$")
        with open(os.path.join(ROOT, "controller", "Rolvik.rc"), encoding="utf-8") as f:
            about = re.search(r"Ver(\d+\.\d+)", f.read())
        self.assertEqual("Rolvik-%s.zip" % about.group(1), self.zip_name, "version of the about box")

        # The checksum file is what `sha256sum -c` reads, and it holds.
        with open(self.zip_path + ".sha256") as f:
            line = f.read()
        with open(self.zip_path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        self.assertEqual("%s  %s\n" % (digest, self.zip_name), line)
        check = subprocess.run(["sha256sum", "-c", self.zip_name + ".sha256"], cwd=self.out,
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(0, check.returncode, check.stdout + check.stderr)

        # Exactly the release files, in one folder, equal to their sources.
        pictures = sorted(f for f in os.listdir(os.path.join(ROOT, "docs")) if f.endswith(".png"))
        sources = {"README.md": os.path.join(ROOT, "README.md"),
                   "LICENSE": os.path.join(ROOT, "LICENSE")}
        sources.update({"docs/" + p: os.path.join(ROOT, "docs", p) for p in pictures})
        for bits, folder in ((32, BIN32), (64, BIN64)):
            for f in ("Rolvik.exe", "RolvikD.dll"):
                sources[FOLDERS[bits][0] + f] = os.path.join(folder, f)
        with zipfile.ZipFile(self.zip_path) as z:
            self.assertIsNone(z.testzip(), "a damaged member")
            names = sorted(z.namelist())
            self.assertEqual(sorted(self.folder + "/" + n for n in sources), names)
            for n, src in sources.items():
                with open(src, "rb") as f:
                    self.assertEqual(f.read(), z.read(self.folder + "/" + n), "%s differs from %s" % (n, src))

    def test_each_flavor_is_of_its_bitness_and_needs_only_system_libraries(self):
        with tempfile.TemporaryDirectory(prefix="rolvik-pe-") as d:
            with zipfile.ZipFile(self.zip_path) as z:
                z.extractall(d)
            for folder, fmt_wanted in FOLDERS.values():
                for name, allowed in (("Rolvik.exe", SYSTEM_DLLS | {"rolvikd.dll"}), ("RolvikD.dll", SYSTEM_DLLS)):
                    fmt, imports = pe_facts(os.path.join(d, self.folder, folder + name))
                    self.assertEqual(fmt_wanted, fmt, folder + name)
                    self.assertTrue(imports, "%s: no imports read" % name)
                    self.assertEqual(set(), imports - allowed,
                                     "%s needs libraries that are not Windows' own" % (folder + name))

    def test_controller_starts_from_the_unpacked_folder_in_a_fresh_prefix(self):
        env = WineEnv.create(arch="win%d" % FLAVOR)
        self.addCleanup(env.teardown)
        # C:\Rolvik-<version>\, as a user unpacks it.
        drive_c = os.path.join(env.prefix, "drive_c")
        with zipfile.ZipFile(self.zip_path) as z:
            z.extractall(drive_c)
        exe = "C:\\%s\\%sRolvik.exe" % (self.folder, FOLDERS[FLAVOR][0].replace("/", "\\"))

        probe = harness.Probe(env, lifetime=120)
        self.addCleanup(probe.exit)
        controller = env.spawn([exe])
        wait_until(lambda: probe.find(title="Rolvik") or controller.poll() is not None, 20.0)
        self.assertIsNone(controller.poll(), "the controller ended at once (exit code %s)" % controller.poll())
        hwnd = probe.find(title="Rolvik")
        self.assertTrue(hwnd, "no window titled Rolvik within 20 s")
        self.assertEqual(b"RolvikClass", probe.info(hwnd)["class"])
        # Its message hook is in place, from the library beside it: the
        # only RolvikD.dll this prefix can reach. (The window is made before
        # the library is loaded; the hook handle comes a moment later.)
        hooked = wait_until(lambda: probe.send(hwnd, UM_GETHOOK, 0) != 0, 10.0)
        box = probe.find(cls="#32770", title=APP_CAPTION)
        self.assertFalse(box, "the controller shows a message box (library not loaded?)")
        self.assertTrue(hooked, "no WH_GETMESSAGE hook installed within 10 s")

        probe.post(hwnd, WM_COMMAND, SC_CLOSE, 0)
        try:
            code = controller.wait(15)
        except subprocess.TimeoutExpired:
            self.fail("the controller did not end within 15 s of Close")
        self.assertEqual(0, code, "exit code after Close")
        self.assertFalse(probe.find(title="Rolvik"), "a window titled Rolvik is left")


if __name__ == "__main__":
    unittest.main()
