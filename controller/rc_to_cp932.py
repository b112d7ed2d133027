#!/usr/bin/env python3
"""Convert the UTF-8 resource script to code page 932 for windres -c 932.

windres reads escapes before it decodes the code page, so the second byte of
a double-byte character that happens to be 0x5C (a backslash, as in "表" or
"能") must be written doubled inside a string. Outside a string such a byte
would act as a backslash for the preprocessor too, so it is refused.

Usage: rc_to_cp932.py IN.rc OUT.rc
"""
import sys


def convert(text, name):
    out = bytearray()
    for lineno, line in enumerate(text.splitlines(keepends=True), 1):
        in_string = False
        for ch in line:
            if ch == '"':
                in_string = not in_string
            try:
                b = ch.encode('cp932')
            except UnicodeEncodeError:
                raise SystemExit('%s:%d: %r has no code page 932 form' % (name, lineno, ch))
            if len(b) == 2 and b[1] == 0x5C:
                if not in_string:
                    raise SystemExit('%s:%d: %r outside a string would end in a backslash'
                                     % (name, lineno, ch))
                b = b + b'\\'
            out += b
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[0], encoding='utf-8') as f:
        data = convert(f.read(), argv[0])
    with open(argv[1], 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
