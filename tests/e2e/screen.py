"""Pictures of the X screen: xwd's dump read into rows of RGB, cut to a
rectangle, compared and written as PNG, with the standard library alone."""

import struct
import zlib

XWD_HEADER = struct.Struct(">25I")
XWD_COLOUR = 12  # one colour map entry: pixel, red, green, blue, flags, pad


class Picture:
    """An RGB picture, row by row (3 bytes a pixel)."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    @staticmethod
    def from_xwd(data):
        if len(data) < XWD_HEADER.size:
            raise ValueError("not an xwd dump: %d bytes" % len(data))
        (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order, _unit, _bit_order, _pad,
         bits, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_per_rgb, _entries, ncolours,
         *_rest) = XWD_HEADER.unpack_from(data)
        if version != 7 or pixmap_format != 2 or depth != 24:
            raise ValueError("xwd dump of an unexpected kind (version %d, format %d, depth %d)"
                             % (version, pixmap_format, depth))
        # Pixels are `bits` wide, packed; a line is `bytes_per_line` long.
        per_pixel = bits // 8
        if bits not in (24, 32) or (red_mask, green_mask, blue_mask) != (0xFF0000, 0xFF00, 0xFF):
            raise ValueError("xwd dump with %d bits a pixel and masks %x/%x/%x"
                             % (bits, red_mask, green_mask, blue_mask))
        if bytes_per_line < width * per_pixel:
            raise ValueError("xwd dump with lines shorter than its pixels")
        start = header_size + ncolours * XWD_COLOUR
        if len(data) < start + bytes_per_line * height:
            raise ValueError("xwd dump cut short")
        # Least significant byte first: blue, green, red (then an unused byte).
        if byte_order == 0:
            order = (2, 1, 0)
        else:
            order = (per_pixel - 3, per_pixel - 2, per_pixel - 1)
        rows = []
        for y in range(height):
            line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * per_pixel]
            rgb = bytearray(width * 3)
            rgb[0::3] = line[order[0]::per_pixel]
            rgb[1::3] = line[order[1]::per_pixel]
            rgb[2::3] = line[order[2]::per_pixel]
            rows.append(bytes(rgb))
        return Picture(width, height, rows)

    def paste(self, other, x, y):
        """Draws `other` over this picture with its corner at (x, y), cut to this picture."""
        for row in range(max(0, y), min(self.height, y + other.height)):
            left, right = max(0, x), min(self.width, x + other.width)
            if right <= left:
                return
            line = bytearray(self.rows[row])
            line[left * 3:right * 3] = other.rows[row - y][(left - x) * 3:(right - x) * 3]
            self.rows[row] = bytes(line)

    def crop(self, left, top, right, bottom):
        """The part of this picture from (left, top) to (right, bottom), cut to it."""
        left, top = max(0, int(left)), max(0, int(top))
        right, bottom = min(self.width, int(right)), min(self.height, int(bottom))
        return Picture(right - left, bottom - top, [row[left * 3:right * 3] for row in self.rows[top:bottom]])

    def pixel(self, x, y):
        """The colour at (x, y) as 0xRRGGBB; outside the picture, None."""
        x, y = int(x), int(y)
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        r, g, b = self.rows[y][x * 3:x * 3 + 3]
        return (r << 16) | (g << 8) | b

    def difference(self, other, block=16):
        """The share (0 to 1) of blocks of `block` pixels in a row that differ:
        a blinking text cursor stays far below a fade or a new screen."""
        if other is None or (self.width, self.height) != (other.width, other.height):
            return 1.0
        step = block * 3
        per_row = (self.width * 3 + step - 1) // step
        differing = 0
        for mine, theirs in zip(self.rows, other.rows):
            if mine == theirs:
                continue
            for start in range(0, len(mine), step):
                if mine[start:start + step] != theirs[start:start + step]:
                    differing += 1
        return differing / float(per_row * self.height)

    def png(self):
        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
        raw = b"".join(b"\x00" + row for row in self.rows)
        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6))
                + chunk(b"IEND", b""))

    def save(self, path):
        with open(path, "wb") as out:
            out.write(self.png())


def colour_distance(a, b):
    """The largest difference of one channel between two 0xRRGGBB colours."""
    return max(abs(((a >> s) & 0xFF) - ((b >> s) & 0xFF)) for s in (16, 8, 0))
