#!/usr/bin/env python3
"""Draws Quillmere's pictures and writes them as PNG files.

    python3 resources/draw_icons.py [output directory, resources/icons by default]

The heart and the tile are shapes measured in units of the picture's side, so every size
is drawn from the same outline rather than scaled from another picture. The folder glyph
is 16 x 16 pixel art, where hand-placed pixels look better than any rasterised outline.
Only the standard library is used (zlib for PNG), so the output is the same everywhere.
"""

import math
import os
import struct
import sys
import zlib



# ---- PNG writing ----------------------------------------------------------------------


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def _png(width, height, colour_type, depth, rows, extra=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) + extra +
            _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


def write_rgba(path, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0-255."""
    rows = [bytes(c for px in row for c in px) for row in pixels]
    _save(path, _png(len(pixels[0]), len(pixels), 6, 8, rows))


def write_indexed(path, pixels):
    """Writes a 4-bit palette PNG; fully transparent pixels share one palette entry."""
    palette = []
    for row in pixels:
        for px in row:
            key = px if px[3] else (0, 0, 0, 0)
            if key not in palette:
                palette.append(key)
    palette.sort(key=lambda c: (c[3] != 0, c))
    if len(palette) > 16:
        raise ValueError(f"{path}: {len(palette)} colours, at most 16 allowed")
    index = {c: i for i, c in enumerate(palette)}
    rows = []
    for row in pixels:
        nibbles = [index[px if px[3] else (0, 0, 0, 0)] for px in row]
        nibbles += [0] * (len(nibbles) % 2)
        rows.append(bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2)))
    plte = _chunk(b"PLTE", bytes(c for px in palette for c in px[:3]))
    trns = _chunk(b"tRNS", bytes(px[3] for px in palette))
    _save(path, _png(len(pixels[0]), len(pixels), 3, 4, rows, plte + trns))


def _save(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---- The application icon: a red heart on a grey square tile ---------------------------


def _heart_distance(x, y):
    """Signed distance (negative inside) to a heart of unit width centred on (0, 0), y down.

    The heart is a square standing on its corner with a half-disc on each upper edge."""
    a = 0.415  # side of the square
    x, y = abs(x), 0.06 - y  # mirror, and turn y upwards with the heart's middle at 0
    diamond = (x + abs(y) - a / math.sqrt(2)) / math.sqrt(2)
    cx = cy = a / (2 * math.sqrt(2))
    disc = math.hypot(x - cx, y - cy) - a / 2
    return min(diamond, disc)


def _mix(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


TILE_LIGHT, TILE, TILE_DARK = (236, 236, 236), (178, 178, 182), (96, 96, 102)
HEART_LIGHT, HEART, HEART_DARK = (255, 150, 150), (222, 24, 40), (120, 0, 16)
OUTLINE = (64, 0, 8)


def _tile_colour(u, v, margin, radius, bevel):
    """Colour of the tile at (u, v) in [0, 1], or None outside its rounded corners."""
    qx = max(abs(u - 0.5) - (0.5 - margin - radius), 0.0)
    qy = max(abs(v - 0.5) - (0.5 - margin - radius), 0.0)
    if math.hypot(qx, qy) > radius:
        return None
    edge = min(u, v, 1 - u, 1 - v) - margin
    if edge < bevel:  # the raised rim: lit from the top left
        return TILE_LIGHT if u + v < 1 else TILE_DARK
    return _mix(TILE_LIGHT, TILE, 0.55 + 0.45 * (u + v) / 2)


def _heart_colour(u, v, style):
    """Colour of the icon's heart at (u, v), or None outside it; and the distance to its edge."""
    k = style["heart"]
    d = _heart_distance((u - 0.5) / k, (v - 0.5) / k) * k
    if d >= 0:
        return None, d
    if d > -style["outline"]:
        return OUTLINE, d
    shine = math.hypot(u - 0.36, v - 0.36)
    if shine < style["shine"]:
        return _mix(HEART_LIGHT, HEART, shine / style["shine"]), d
    return _mix(HEART, HEART_DARK, (u + v - 0.9) * 1.6), d


def _icon_colour(u, v, style):
    colour = _tile_colour(u, v, style["margin"], style["radius"], style["bevel"])
    if colour is None:
        return None
    heart, d = _heart_colour(u, v, style)
    if heart is not None:
        return heart
    if 0 <= d < style["shadow"] and u + v > 0.95:  # the heart's shadow on the tile, bottom right
        return _mix(colour, TILE_DARK, 0.5)
    return colour


def _style(size):
    """The shapes' widths for a picture of `size` logical pixels, in units of its side."""
    px = 1.0 / size
    return {
        "margin": 0.0 if size <= 32 else 0.04,
        "radius": max(px * 1.5, 0.08),
        "bevel": max(px * (1.0 if size <= 16 else 1.5), 0.045),
        "outline": max(px * (0.7 if size <= 16 else 1.0), 0.018),
        "heart": 0.88 if size <= 16 else 0.78,
        "shine": 0.16,
        "shadow": max(px * (1.0 if size <= 16 else 1.5), 0.025),
        "edge": max(px * (0.8 if size <= 16 else 1.0), 0.02),
    }


def _render(device, samples, colour_at):
    """Rows of RGBA for a picture of `device` pixels a side, with samples x samples points per
    pixel of colour_at(u, v), which gives None where the picture is transparent."""
    dpx = 1.0 / device
    pixels = []
    for y in range(device):
        row = []
        for x in range(device):
            acc, cover = [0.0, 0.0, 0.0], 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((x + (sx + 0.5) / samples) * dpx, (y + (sy + 0.5) / samples) * dpx)
                    if c is not None:
                        acc = [a + b for a, b in zip(acc, c)]
                        cover += 1
            alpha = round(255 * cover / samples**2)
            row.append(tuple(round(a / cover) for a in acc) + (alpha,) if cover else (0, 0, 0, 0))
        pixels.append(row)
    return pixels


def render_icon(size, samples=4, scale=1):
    """Renders the icon of `size` logical pixels at `scale` device pixels per logical pixel,
    with samples x samples points per device pixel; returns rows of RGBA.

    The shapes' widths are chosen in logical pixels, so a 2x rendition is the same picture
    as the 1x one with twice as many pixels along each edge, not a different design."""
    style = _style(size)
    return _render(size * scale, samples, lambda u, v: _icon_colour(u, v, style))


# ---- The file type's icon: a sheet with a folded corner, the heart on it ------------------

PAGE, PAGE_FOLD, PAGE_EDGE = (252, 252, 250), (214, 214, 218), (120, 120, 128)
SHEET = {"left": 0.16, "right": 0.84, "top": 0.04, "bottom": 0.96, "fold": 0.24}
MIME_HEART = {"scale": 0.6, "centre": (0.5, 0.6)}


def _sheet_colour(u, v, edge):
    """Colour of the sheet at (u, v), or None outside it: outlined, its top right corner folded."""
    left, right, top, bottom, fold = (SHEET[k] for k in ("left", "right", "top", "bottom", "fold"))
    cut = (u - (right - fold)) - (v - top)  # > 0 beyond the fold's diagonal
    if not (left <= u <= right and top <= v <= bottom) or cut > 0:
        return None
    if cut > -edge * math.sqrt(2) or min(u - left, right - u, v - top, bottom - v) < edge:
        return PAGE_EDGE
    if u >= right - fold - edge / 2 and v <= top + fold + edge / 2:  # the folded-over flap
        if u - (right - fold) < edge or top + fold - v < edge:
            return PAGE_EDGE
        return PAGE_FOLD
    return PAGE


def _mime_colour(u, v, style):
    q, (cx, cy) = MIME_HEART["scale"], MIME_HEART["centre"]
    heart_style = dict(style, outline=style["outline"] / q)
    heart, _ = _heart_colour(0.5 + (u - cx) / q, 0.5 + (v - cy) / q, heart_style)
    return heart if heart is not None else _sheet_colour(u, v, style["edge"])


def render_mime_icon(size, samples=4):
    style = _style(size)
    return _render(size, samples, lambda u, v: _mime_colour(u, v, style))


# ---- The same drawings as SVG, for the scalable icons ----------------------------------

SVG_SIDE = 256


def _hex(colour):
    return "#%02x%02x%02x" % tuple(round(c) for c in colour)


def _point(u, v):
    return f"{u * SVG_SIDE:.2f} {v * SVG_SIDE:.2f}"


def _heart_path(centre, k):
    """The heart's outline: its two lower edges and the half-discs on its upper ones."""
    a = 0.415 * k
    h = a / math.sqrt(2)
    cx, cy = centre[0], centre[1] + 0.06 * k
    r = a / 2 * SVG_SIDE
    return (f"M {_point(cx, cy + h)} L {_point(cx + h, cy)} "
            f"A {r:.2f} {r:.2f} 0 0 0 {_point(cx, cy - h)} "
            f"A {r:.2f} {r:.2f} 0 0 0 {_point(cx - h, cy)} Z")


def _svg_heart(ident, centre, q, style):
    """The heart drawn as in the pictures, scaled by q about `centre`; `ident` keeps ids apart."""
    path = _heart_path(centre, style["heart"] * q)
    cx, cy = centre

    def at(t):  # the point t of the way along the heart's diagonal, as the pixel drawing has it
        return _point(cx + (t - 0.5) * q, cy + (t - 0.5) * q).split()

    (x1, y1), (x2, y2), (sx, sy) = at(0.45), at(0.7625), at(0.36)
    shine = style["shine"] * q * SVG_SIDE
    return f"""  <defs>
    <clipPath id="{ident}-clip"><path d="{path}"/></clipPath>
    <linearGradient id="{ident}-shade" gradientUnits="userSpaceOnUse" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">
      <stop offset="0" stop-color="{_hex(HEART)}"/><stop offset="1" stop-color="{_hex(HEART_DARK)}"/>
    </linearGradient>
    <radialGradient id="{ident}-shine" gradientUnits="userSpaceOnUse" cx="{sx}" cy="{sy}" r="{shine:.2f}">
      <stop offset="0" stop-color="{_hex(HEART_LIGHT)}"/><stop offset="1" stop-color="{_hex(HEART)}"/>
    </radialGradient>
  </defs>
  <g clip-path="url(#{ident}-clip)">
    <path d="{path}" fill="url(#{ident}-shade)"/>
    <circle cx="{sx}" cy="{sy}" r="{shine:.2f}" fill="url(#{ident}-shine)"/>
    <path d="{path}" fill="none" stroke="{_hex(OUTLINE)}" stroke-width="{2 * style["outline"] * SVG_SIDE:.2f}"/>
  </g>
"""


def _svg(body):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{SVG_SIDE}" height="{SVG_SIDE}" '
            f'viewBox="0 0 {SVG_SIDE} {SVG_SIDE}">\n{body}</svg>\n')


def svg_icon():
    """The application icon: the tile with its lit and shaded rim, the heart and its shadow."""
    style = _style(SVG_SIDE)
    m, r, b = style["margin"], style["radius"] * SVG_SIDE, style["bevel"]
    side, inner = (1 - 2 * m) * SVG_SIDE, (1 - 2 * m - 2 * b) * SVG_SIDE
    shadow = style["shadow"] * SVG_SIDE * 0.7
    rim = _mix(TILE_LIGHT, TILE, 0.55)
    body = f"""  <defs>
    <linearGradient id="rim" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0.5" stop-color="{_hex(TILE_LIGHT)}"/><stop offset="0.5" stop-color="{_hex(TILE_DARK)}"/>
    </linearGradient>
    <linearGradient id="face" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="{_hex(rim)}"/><stop offset="1" stop-color="{_hex(TILE)}"/>
    </linearGradient>
  </defs>
  <rect x="{m * SVG_SIDE:.2f}" y="{m * SVG_SIDE:.2f}" width="{side:.2f}" height="{side:.2f}" rx="{r:.2f}" fill="url(#rim)"/>
  <rect x="{(m + b) * SVG_SIDE:.2f}" y="{(m + b) * SVG_SIDE:.2f}" width="{inner:.2f}" height="{inner:.2f}" rx="{max(r - b * SVG_SIDE, 0):.2f}" fill="url(#face)"/>
  <path d="{_heart_path((0.5, 0.5), style["heart"])}" fill="{_hex(TILE_DARK)}" fill-opacity="0.5" transform="translate({shadow:.2f} {shadow:.2f})"/>
{_svg_heart("heart", (0.5, 0.5), 1.0, style)}"""
    return _svg(body)


def svg_mime_icon():
    """The file type's icon: the sheet, its folded corner and the heart."""
    style = _style(SVG_SIDE)
    left, right, top, bottom, fold = (SHEET[k] for k in ("left", "right", "top", "bottom", "fold"))
    edge = style["edge"] * SVG_SIDE
    sheet = (f"M {_point(left, top)} L {_point(right - fold, top)} L {_point(right, top + fold)} "
             f"L {_point(right, bottom)} L {_point(left, bottom)} Z")
    flap = f"M {_point(right - fold, top)} L {_point(right - fold, top + fold)} L {_point(right, top + fold)} Z"
    q, centre = MIME_HEART["scale"], MIME_HEART["centre"]
    body = f"""  <defs><clipPath id="sheet-clip"><path d="{sheet}"/></clipPath></defs>
  <g clip-path="url(#sheet-clip)">
    <path d="{sheet}" fill="{_hex(PAGE)}" stroke="{_hex(PAGE_EDGE)}" stroke-width="{2 * edge:.2f}"/>
    <path d="{flap}" fill="{_hex(PAGE_FOLD)}" stroke="{_hex(PAGE_EDGE)}" stroke-width="{2 * edge:.2f}"/>
  </g>
{_svg_heart("heart", centre, q, dict(style, outline=style["outline"]))}"""
    return _svg(body)


def quantise(pixels, colours):
    """Reduces an RGBA picture to `colours` colours (one of them transparent) by k-means."""
    opaque = [px[:3] for row in pixels for px in row if px[3] >= 128]
    unique = sorted(set(opaque))
    k = min(colours - 1, len(unique))
    centres = [unique[i * len(unique) // k] for i in range(k)]
    for _ in range(30):
        groups = [[] for _ in centres]
        for c in opaque:
            groups[min(range(k), key=lambda i: _dist(c, centres[i]))].append(c)
        centres = [tuple(round(sum(ch) / len(g)) for ch in zip(*g)) if g else centres[i]
                   for i, g in enumerate(groups)]
    return [[min(centres, key=lambda c: _dist(px[:3], c)) + (255,) if px[3] >= 128 else (0, 0, 0, 0)
             for px in row] for row in pixels]


def _dist(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b))


# ---- The glyph of the open-folder button ---------------------------------------------

FOLDER = [
    "................",
    "................",
    "................",
    ".kkkk...........",
    "kHHHHk..........",
    "kHDDDDkkkkkkk...",
    "kHDDDDDDDDDDDk..",
    "kHDDDDDDDDDDDk..",
    "kHDDkkkkkkkkkkkk",
    "kHDkHHHHHHHHHHYk",
    "kHkHYYYYYYYYYYk.",
    "kHkHYYYYYYYYYSk.",
    "kkHYYYYYYYYYYk..",
    "kkYYYYYYYYYYSk..",
    "kkkkkkkkkkkkk...",
    "................",
]
FOLDER_COLOURS = {
    "k": (96, 64, 0),  # outline
    "D": (214, 160, 16),  # the back, in the folder's shade
    "H": (255, 244, 168),  # lit edges
    "Y": (255, 214, 64),  # the open front
    "S": (230, 176, 32),  # the front's shaded corner
}
SHADOW, HIGHLIGHT = (128, 128, 128, 255), (255, 255, 255, 255)


def folder_glyph():
    """The enabled folder and its greyed form side by side, 32 x 16."""
    enabled = [[FOLDER_COLOURS[ch] + (255,) if ch != "." else (0, 0, 0, 0) for ch in row] for row in FOLDER]
    # The greyed form as a disabled button draws it: the darker half of the picture in the
    # button's shadow grey, embossed with white one pixel down and right.
    dark = [[ch in "kDS" for ch in row] for row in FOLDER]
    greyed = [[(0, 0, 0, 0)] * 16 for _ in range(16)]
    for y in range(16):
        for x in range(16):
            if dark[y][x]:
                greyed[y][x] = SHADOW
            elif x and y and dark[y - 1][x - 1]:
                greyed[y][x] = HIGHLIGHT
    return [enabled[y] + greyed[y] for y in range(16)]


def doubled(pixels):
    """Pixel art at 2x: every pixel becomes a 2 x 2 block, so edges stay as sharp as drawn.
    Resampling a 16-pixel drawing to 32 can only blur it or invent pixels nobody placed."""
    return [[px for px in row for _ in range(2)] for row in pixels for _ in range(2)]


def main():
    icons = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
    # The @2x files are what Qt picks on a screen with twice the pixel density.
    write_indexed(os.path.join(icons, "quillmere-32.png"), quantise(render_icon(32), 16))
    write_indexed(os.path.join(icons, "quillmere-32@2x.png"), quantise(render_icon(32, scale=2), 16))
    write_indexed(os.path.join(icons, "folder-open.png"), folder_glyph())
    write_indexed(os.path.join(icons, "folder-open@2x.png"), doubled(folder_glyph()))
    for size in (16, 32, 48, 64, 128, 256):
        samples = 4 if size > 48 else 6
        hicolor = os.path.join(icons, "hicolor", f"{size}x{size}")
        write_rgba(os.path.join(hicolor, "apps", "quillmere.png"), render_icon(size, samples))
        write_rgba(os.path.join(hicolor, "mimetypes", "application-x-vct.png"), render_mime_icon(size, samples))
    scalable = os.path.join(icons, "hicolor", "scalable")
    _save(os.path.join(scalable, "apps", "quillmere.svg"), svg_icon().encode())
    _save(os.path.join(scalable, "mimetypes", "application-x-vct.svg"), svg_mime_icon().encode())


if __name__ == "__main__":
    main()
