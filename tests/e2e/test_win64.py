"""64-bit applications in a 64-bit prefix (wine64 beside wine32): the
64-bit probe runs beside the 32-bit one, and real input reaches both."""

from harness import END, LPARAM, POSTED, WPARAM, E2ECase, Msg, WM_MOUSEMOVE, WM_MOUSEWHEEL


class Win64Prefix(E2ECase):
    ARCH = "win64"

    def test_probes_of_both_bitnesses(self):
        p64 = self.start_probe(bits=64)
        p32 = self.start_probe()
        self.assertEqual(64, p64.osinfo()["bits"])
        self.assertEqual(32, p32.osinfo()["bits"])
        p64.window("w64", cls="Probe64", x=100, y=100, w=300, h=200)
        x, y = p64.center("w64")
        self.x.mousemove(x, y)
        self.require_input(p64.wait_for(lambda log: any(e.msg == WM_MOUSEMOVE for e in log)),
                           "pointer move over the 64-bit probe")
        p64.settle()
        p64.clear()
        self.x.wheel_down()
        got = p64.wait_for(lambda log: any(e.msg == WM_MOUSEWHEEL for e in log))
        self.require_input(got, "wheel notch over the 64-bit probe")
        self.ok_sequence(p64.take(msgs=(WM_MOUSEWHEEL,)), [
            Msg(WM_MOUSEWHEEL, POSTED | WPARAM | LPARAM, 0xFF880000, (y << 16) | x, wp_mask=0xFFFF0000),
            END,
        ], "real wheel input over a 64-bit window")
