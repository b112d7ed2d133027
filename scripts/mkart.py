#!/usr/bin/env python3
"""Turn the controller's text pixel maps into .ico and .cur files.

A map file holds comment lines starting with '#', a kind line ("icon" or
"cursor"), and one or more images, each an "image W H" line (cursors:
"image W H hotspot X Y") followed by H rows of W characters:

  icon   '.' transparent; '0'-'9', 'A'-'F' an index into the standard
         16-colour palette (0 black, 1 dark red, 2 dark green, 3 olive,
         4 navy, 5 purple, 6 teal, 7 silver, 8 grey, 9 red, A lime,
         B yellow, C blue, D magenta, E cyan, F white); 4 bits per pixel.
  cursor '.' transparent, '#' black, 'o' white; 1 bit per pixel.

Usage: mkart.py MAP OUT          write OUT (.ico or .cur) from MAP
       mkart.py --png MAP OUT    write an enlarged PNG preview for review
"""
import struct
import sys
import zlib

PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
CURSOR_COLOURS = {'#': 0, 'o': 1}


class MapError(Exception):
    pass


def parse(path):
    with open(path, encoding='ascii') as f:
        lines = [l.rstrip('\n') for l in f if not l.startswith('#')]
    lines = [l for l in lines if l.strip() != '']
    if not lines or lines[0].strip() not in ('icon', 'cursor'):
        raise MapError('%s: first line must be "icon" or "cursor"' % path)
    kind = lines[0].strip()
    images = []
    i = 1
    while i < len(lines):
        words = lines[i].split()
        if not words or words[0] != 'image':
            raise MapError('%s: expected an "image" line, got %r' % (path, lines[i]))
        w, h = int(words[1]), int(words[2])
        hotspot = None
        if kind == 'cursor':
            if len(words) != 6 or words[3] != 'hotspot':
                raise MapError('%s: cursor images need "hotspot X Y"' % path)
            hotspot = (int(words[4]), int(words[5]))
            if not (0 <= hotspot[0] < w and 0 <= hotspot[1] < h):
                raise MapError('%s: hotspot outside the image' % path)
        rows = lines[i + 1:i + 1 + h]
        if len(rows) != h:
            raise MapError('%s: image needs %d rows' % (path, h))
        allowed = set('.0123456789ABCDEF') if kind == 'icon' else set('.#o')
        for r, row in enumerate(rows):
            if len(row) != w or not set(row) <= allowed:
                raise MapError('%s: row %d of an image %d wide is %r' % (path, r, w, row))
        images.append({'w': w, 'h': h, 'hotspot': hotspot, 'rows': rows})
        i += 1 + h
    if not images:
        raise MapError('%s: no image' % path)
    return kind, images


def pack_bits(values, bpp, width):
    """One bottom-up row of DIB bits, padded to 32 bits."""
    bits = 0
    nbits = 0
    out = bytearray()
    for v in values:
        bits = (bits << bpp) | v
        nbits += bpp
        if nbits == 8:
            out.append(bits)
            bits = nbits = 0
    if nbits:
        out.append(bits << (8 - nbits))
    stride = ((width * bpp + 31) // 32) * 4
    return bytes(out) + b'\0' * (stride - len(out))


def dib(kind, image):
    w, h, rows = image['w'], image['h'], image['rows']
    bpp = 4 if kind == 'icon' else 1
    if kind == 'icon':
        palette = PALETTE
        colour = lambda c: 0 if c == '.' else int(c, 16)
    else:
        palette = [(0, 0, 0), (0xFF, 0xFF, 0xFF)]
        colour = lambda c: 0 if c == '.' else CURSOR_COLOURS[c]
    xor = b''.join(pack_bits([colour(c) for c in row], bpp, w) for row in reversed(rows))
    mask = b''.join(pack_bits([1 if c == '.' else 0 for c in row], 1, w) for row in reversed(rows))
    header = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, bpp, 0, len(xor) + len(mask), 0, 0, 0, 0)
    rgbquads = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    return header + rgbquads + xor + mask


def container(kind, images):
    blobs = [dib(kind, im) for im in images]
    out = struct.pack('<HHH', 0, 1 if kind == 'icon' else 2, len(images))
    offset = 6 + 16 * len(images)
    for im, blob in zip(images, blobs):
        if kind == 'icon':
            out += struct.pack('<BBBBHHII', im['w'] % 256, im['h'] % 256, 16, 0, 1, 4, len(blob), offset)
        else:
            x, y = im['hotspot']
            out += struct.pack('<BBBBHHII', im['w'] % 256, im['h'] % 256, 2, 0, x, y, len(blob), offset)
        offset += len(blob)
    return out + b''.join(blobs)


def png(kind, images, scale=8):
    """All images side by side on a checkerboard, hotspots marked."""
    gap = 4
    width = sum(im['w'] for im in images) * scale + gap * (len(images) + 1)
    height = max(im['h'] for im in images) * scale + 2 * gap
    pixels = [[(0xD0, 0xE8, 0xD0)] * width for _ in range(height)]
    x0 = gap
    for im in images:
        for y, row in enumerate(im['rows']):
            for x, c in enumerate(row):
                for dy in range(scale):
                    for dx in range(scale):
                        if c == '.':
                            rgb = (0xCC, 0xCC, 0xCC) if ((x + y) % 2) else (0xEE, 0xEE, 0xEE)
                        elif kind == 'icon':
                            rgb = PALETTE[int(c, 16)]
                        else:
                            rgb = (0, 0, 0) if c == '#' else (0xFF, 0xFF, 0xFF)
                        pixels[gap + y * scale + dy][x0 + x * scale + dx] = rgb
        if im['hotspot']:
            hx, hy = im['hotspot']
            for d in range(scale):
                pixels[gap + hy * scale + d][x0 + hx * scale + d] = (0xFF, 0, 0)
                pixels[gap + hy * scale + d][x0 + hx * scale + scale - 1 - d] = (0xFF, 0, 0)
        x0 += im['w'] * scale + gap
    raw = b''.join(b'\0' + bytes(v for rgb in row for v in rgb) for row in pixels)

    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def main(argv):
    preview = len(argv) > 0 and argv[0] == '--png'
    if preview:
        argv = argv[1:]
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        kind, images = parse(argv[0])
    except (MapError, ValueError) as e:
        sys.stderr.write('mkart: %s\n' % e)
        return 1
    data = png(kind, images) if preview else container(kind, images)
    with open(argv[1], 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
