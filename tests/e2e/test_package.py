"""The release package as a user gets it: scripts/package writes the zip and
its checksum; the zip holds exactly the release files, byte for byte the
built ones: the 32-bit flavor at the top and the 64-bit one in x64/, each
needing nothing beyond Windows' own libraries and carrying a version
resource, and the user's readmes in English (ASCII) and Japanese
(Shift-JIS), with CRLF line ends as Notepad of Windows 95 and NT 4.0 needs,
naming only files that the zip holds; unpacked into a fresh Wine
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

# The texts of the zip: its name there, its source, the code page Notepad
# reads it in.
TEXTS = {"README.TXT": ("docs/release/README.txt", "ascii"),
         "README_JA.TXT": ("docs/release/README-ja.txt", "cp932"),
         "LICENSE.TXT": ("LICENSE", "ascii")}

# The hook library is loaded into every process.
LIBRARY_LIMIT = 28 * 1024

# Notepad does not wrap by default: the texts keep their lines to this many
# bytes of their code page, as the release states.
LINE_LIMIT = 76

with open(os.path.join(ROOT, "core", "version.h")) as _f:
    VERSION = re.search(r'#define ROLVIK_VERSION_TEXT "(\d+\.\d+)"', _f.read()).group(1)


def version_values(path):
    """The string values of a PE file's version resource, as windres reads
    them back from the file (an empty dict when it has none)."""
    text = subprocess.run(["x86_64-w64-mingw32-windres", "-i", path, "-O", "rc"], capture_output=True,
                          text=True, timeout=60, check=True, env=dict(os.environ, LC_ALL="C")).stdout
    if not re.search(r"^\S+ VERSIONINFO$", text, re.M):
        return {}
    return dict(re.findall(r'^\s*VALUE "(\w+)", "([^"]*)"$', text, re.M))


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
        self.assertEqual("Rolvik-%s.zip" % VERSION, self.zip_name, "the release's version")
        with open(os.path.join(ROOT, "controller", "Rolvik.rc"), encoding="utf-8") as f:
            abouts = re.findall(r'"(?:ロビク|Rolvik)  Ver(\d+\.\d+)"', f.read())
        self.assertEqual([VERSION, VERSION], abouts, "the about boxes of both languages")

        # The checksum file is what `sha256sum -c` reads, and it holds.
        with open(self.zip_path + ".sha256") as f:
            line = f.read()
        with open(self.zip_path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        self.assertEqual("%s  %s\n" % (digest, self.zip_name), line)
        check = subprocess.run(["sha256sum", "-c", self.zip_name + ".sha256"], cwd=self.out,
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(0, check.returncode, check.stdout + check.stderr)

        # Exactly the release files, in one folder, the programs equal to
        # the built ones.
        sources = {name: None for name in TEXTS}
        for bits, folder in ((32, BIN32), (64, BIN64)):
            for f in ("Rolvik.exe", "RolvikD.dll"):
                sources[FOLDERS[bits][0] + f] = os.path.join(folder, f)
        with zipfile.ZipFile(self.zip_path) as z:
            self.assertIsNone(z.testzip(), "a damaged member")
            names = sorted(z.namelist())
            self.assertEqual(sorted(self.folder + "/" + n for n in sources), names)
            for n, src in sources.items():
                if src is None:
                    continue
                with open(src, "rb") as f:
                    self.assertEqual(f.read(), z.read(self.folder + "/" + n), "%s differs from %s" % (n, src))

    def test_readmes_are_for_notepad_and_name_only_files_of_the_zip(self):
        with zipfile.ZipFile(self.zip_path) as z:
            members = {n[len(self.folder) + 1:].replace("/", "\\").lower() for n in z.namelist()}
            for name, (source, codec) in TEXTS.items():
                with self.subTest(name):
                    data = z.read(self.folder + "/" + name)
                    # CRLF and nothing else ends a line; no byte-order mark.
                    self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line feed without CR")
                    self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a CR without line feed")
                    self.assertTrue(data.endswith(b"\r\n"), "the last line is not ended")
                    self.assertFalse(data.startswith((b"\xef\xbb\xbf", b"\xff\xfe")), "a byte-order mark")
                    text = data.decode(codec)  # strict: every byte a character of the code page
                    self.assertFalse(re.search(r"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]", text), "control characters")
                    with open(os.path.join(ROOT, source), encoding="utf-8") as f:
                        self.assertEqual(f.read(), text.replace("\r\n", "\n"), "not the text of " + source)
                    if codec == "cp932":
                        self.assertRegex(text, "[ぁ-んァ-ヶ一-龠]", "no Japanese in it")
                    widest = max(len(line.encode(codec)) for line in text.split("\r\n"))
                    self.assertLessEqual(widest, LINE_LIMIT, "a line of %d bytes" % widest)
                    # Every file it names is in the zip; nothing points elsewhere.
                    self.assertNotRegex(text, r"\]\(|https?:|docs/|\.md\b|\.gif\b|\.png\b", "a link")
                    named = set(m.lower() for m in re.findall(r"[\w\\.-]+\.(?:exe|dll|txt)\b", text, re.I | re.A))
                    # A path into the unpacked folder (C:\Rolvik-<version>\...)
                    # names a file of the zip too.
                    inside = "\\%s\\" % self.folder.lower()
                    named = set(n[len(inside):] if n.startswith(inside) else n for n in named)
                    if name != "LICENSE.TXT":
                        self.assertIn("rolvik.exe", named)
                    for n in named:
                        self.assertIn(n, members, "%s names %s, which the zip does not hold" % (name, n))
        with open(os.path.join(ROOT, "docs", "release", "README.txt")) as f:
            english = f.read()
        for must in ("x64\\Rolvik.exe", "Startup", "HKEY_CURRENT_USER\\SOFTWARE\\Quarnel\\Rolvik", VERSION):
            self.assertIn(must, english)

    def test_every_binary_carries_its_version_resource(self):
        with tempfile.TemporaryDirectory(prefix="rolvik-ver-") as d:
            with zipfile.ZipFile(self.zip_path) as z:
                z.extractall(d)
            for bits, (folder, _) in FOLDERS.items():
                for name, what in (("Rolvik.exe", "controller"), ("RolvikD.dll", "hook library")):
                    with self.subTest(folder + name):
                        path = os.path.join(d, self.folder, folder + name)
                        values = version_values(path)
                        self.assertTrue(values, "no version resource")
                        self.assertEqual("Rolvik", values.get("ProductName"))
                        self.assertEqual(VERSION, values.get("FileVersion"))
                        self.assertEqual(VERSION, values.get("ProductVersion"))
                        self.assertEqual("Rolvik %s (%d-bit)" % (what, bits), values.get("FileDescription"))
                        self.assertEqual(name, values.get("OriginalFilename"))
                        self.assertRegex(values.get("LegalCopyright", ""), r"^Copyright \(c\) \d{4} ")
                        if name == "RolvikD.dll":
                            self.assertLess(os.path.getsize(path), LIBRARY_LIMIT, "the hook library grew")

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
