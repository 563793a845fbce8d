#!/usr/bin/env python3
"""Draws the pictures and icons that Sumstone and Sumstone Updater carry.

Writes, next to this script:
  hash/face.jpg, hash/minimize.jpg, hash/close.jpg, hash/openfile.jpg, hash/savelog.jpg,
  hash/update.jpg, hash/clearlog.jpg, hash/about.jpg, hash/Sumstone.ico
  updater/background.jpg, updater/SumstoneUpdater.ico
  and each .jpg drawn again at twice its size, as <name>@2x.jpg, for screens scaled above 1
  hicolor/<n>x<n>/apps/sumstone.png and sumstone-updater.png for the desktop entries

The build uses the committed files; run this only to change the artwork. Needs Pillow (Debian:
python3-pil). The About picture's version line comes from ../VersionFacts.txt, its note from
hash/about-note.txt.
"""

import math
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FACTS = os.path.join(HERE, "..", "VersionFacts.txt")

# The skin's green: the face's margins and bottom band, the buttons, the About wave, the shield.
GREEN = (108, 196, 94)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

ICON_SIZES = (16, 32, 48, 64)

FONT_FILES = {
    "regular": ["/usr/share/wine/fonts/tahoma.ttf",
                "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"],
    "bold": ["/usr/share/wine/fonts/tahomabd.ttf",
             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"],
    # Wine's Tahoma Bold is tuned for small sizes; its outlines look light when large.
    "display": ["/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                "/usr/share/wine/fonts/tahomabd.ttf"],
}


def font(weight, pixels):
    for path in FONT_FILES[weight]:
        if os.path.exists(path):
            # Basic layout keeps the hinted advances; the complex layout spaces small text unevenly.
            return ImageFont.truetype(path, pixels, layout_engine=ImageFont.Layout.BASIC)
    sys.exit("draw.py: no Tahoma (fonts-wine) nor DejaVu Sans (fonts-dejavu-core) found")


def read_facts():
    facts = {}
    with open(FACTS, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                key, _, value = line.partition("=")
                facts[key] = value
    return facts


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def smoothstep(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3 - 2 * t)


# The scales each picture is drawn at: its natural size, which a screen at scale 1 shows pixel for
# pixel, and twice that, from which the programs take screens scaled above 1.
SCALES = (1, 2)


def scaled_name(name, scale):
    """face.jpg at scale 1, face@2x.jpg at scale 2."""
    if scale == 1:
        return name
    stem, dot, ext = name.rpartition(".")
    return "%s@%dx.%s" % (stem, scale, ext)


def row(y, s):
    """The position, in natural-size pixels, of the centre of row (or column) y of a picture
    drawn at scale s: y itself at scale 1."""
    return (y + 0.5) / s - 0.5


def box(x0, y0, x1, y1, s):
    """The pixels that cover the natural-size pixels x0..x1, y0..y1 at scale s."""
    return (x0 * s, y0 * s, (x1 + 1) * s - 1, (y1 + 1) * s - 1)


def save_jpeg(image, path, comment=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # Full chroma resolution keeps thin white strokes on black and green crisp.
    image.convert("RGB").save(path, "JPEG", quality=95, subsampling=0, optimize=True,
                              comment=comment)


# --- the shield, emblem of both programs -------------------------------------------------------

def bezier(p0, p1, p2, steps):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / steps for i in range(steps + 1))]


def shield_outline(size):
    """The shield's outline in a size x size box: a slightly dipped top, straight flanks, and
    sides that curve into a point at the bottom."""
    s = size
    top = bezier((0.12 * s, 0.08 * s), (0.50 * s, 0.17 * s), (0.88 * s, 0.08 * s), 24)
    right = [(0.88 * s, 0.08 * s), (0.88 * s, 0.46 * s)]
    right += bezier((0.88 * s, 0.46 * s), (0.86 * s, 0.80 * s), (0.50 * s, 0.96 * s), 32)[1:]
    left = [(s - x, y) for x, y in reversed(right)]
    return top + right[1:] + left[1:]


def draw_shield(size, letter=False):
    """The shield at size x size pixels on a transparent ground, drawn eight times larger and
    reduced so that its edges are smooth. With letter, it bears a black U."""
    k = 8
    big = size * k
    outline = shield_outline(big)

    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).polygon(outline, fill=255)
    # The rim: one final pixel at small sizes, a little more at larger ones.
    rim = max(1.0, size / 28.0)
    inner = mask.filter(ImageFilter.MinFilter(2 * round(rim * k / 2) + 1))

    # Field: the left half lit, the right half in shade, each shading from light at the top.
    field = Image.new("RGB", (big, big))
    px = field.load()
    lit_top, lit_bottom = (150, 226, 132), (84, 176, 72)
    shade_top, shade_bottom = (96, 184, 82), (44, 128, 44)
    for y in range(big):
        t = y / big
        lit, shade = mix(lit_top, lit_bottom, t), mix(shade_top, shade_bottom, t)
        for x in range(big):
            px[x, y] = lit if x < big // 2 else shade

    image = Image.new("RGB", (big, big), (22, 82, 30))
    image.paste(field, (0, 0), inner)

    if size >= 32:
        # A soft gleam along the upper left of the field.
        gleam = Image.new("L", (big, big), 0)
        ImageDraw.Draw(gleam).ellipse(
            (0.16 * big, 0.14 * big, 0.62 * big, 0.52 * big), fill=70)
        gleam = gleam.filter(ImageFilter.GaussianBlur(big / 14))
        gleam = Image.composite(gleam, Image.new("L", (big, big), 0), inner)
        image.paste(Image.new("RGB", (big, big), WHITE), (0, 0), gleam)

    if letter:
        # A geometric U: two stems joined by a half ring, heavy enough to read at 16 pixels.
        stroke = 0.15 * big
        left, right = 0.30 * big, 0.70 * big
        top, bend = 0.25 * big, 0.56 * big
        radius = (right - left) / 2
        u = Image.new("L", (big, big), 0)
        d = ImageDraw.Draw(u)
        d.rectangle((left, top, right, bend), fill=255)
        d.pieslice((left, bend - radius, right, bend + radius), 0, 180, fill=255)
        d.rectangle((left + stroke, top - 1, right - stroke, bend), fill=0)
        d.pieslice((left + stroke, bend - radius + stroke, right - stroke, bend + radius - stroke),
                   0, 180, fill=0)
        image.paste(Image.new("RGB", (big, big), BLACK), (0, 0), u)

    rgba = image.convert("RGBA")
    rgba.putalpha(mask)
    # Reduce with premultiplied alpha so that the transparent ground does not darken the edge.
    return rgba.convert("RGBa").resize((size, size), Image.LANCZOS).convert("RGBA")


# --- the .ico writer ---------------------------------------------------------------------------

def row_stride(bits, width):
    return ((bits * width + 31) // 32) * 4


def and_mask(image, threshold):
    """1 marks a transparent pixel; rows bottom-up, each padded to four bytes."""
    w, h = image.size
    alpha = image.getchannel("A").load()
    stride = row_stride(1, w)
    data = bytearray()
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            if alpha[x, y] < threshold:
                row[x // 8] |= 0x80 >> (x % 8)
        data += row
    return bytes(data)


def palette_of(image, colours):
    """A palette of `colours` entries for the opaque pixels, black first for the transparent
    ones."""
    w, h = image.size
    px = image.load()
    opaque = [px[x, y][:3] for y in range(h) for x in range(w) if px[x, y][3] >= 128]
    strip = Image.new("RGB", (len(opaque), 1))
    strip.putdata(opaque)
    reduced = strip.quantize(colours - 1, method=Image.Quantize.MEDIANCUT)
    flat = reduced.getpalette()[:3 * (colours - 1)]
    found = [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]
    found += [BLACK] * (colours - 1 - len(found))
    return [BLACK] + found


def nearest(palette, colour):
    return min(range(1, len(palette)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour)))


def dib(image, bits):
    """One icon image as the icon format keeps it: a BITMAPINFOHEADER whose height counts the
    colour bitmap and the AND mask, the palette (4 bits), the colour rows bottom-up, the mask."""
    w, h = image.size
    px = image.load()
    stride = row_stride(bits, w)
    palette = []
    pixels = bytearray()
    if bits == 4:
        palette = palette_of(image, 16)
        cache = {}
        for y in reversed(range(h)):
            row = bytearray(stride)
            for x in range(w):
                r, g, b, a = px[x, y]
                index = 0
                if a >= 128:
                    index = cache.setdefault((r, g, b), nearest(palette, (r, g, b)))
                row[x // 2] |= index << (4 if x % 2 == 0 else 0)
            pixels += row
        mask = and_mask(image, 128)
    elif bits == 24:
        for y in reversed(range(h)):
            row = bytearray(stride)
            for x in range(w):
                r, g, b, a = px[x, y]
                if a >= 128:
                    row[3 * x:3 * x + 3] = bytes((b, g, r))
            pixels += row
        mask = and_mask(image, 128)
    else:
        for y in reversed(range(h)):
            for x in range(w):
                r, g, b, a = px[x, y]
                pixels += bytes((b, g, r, a)) if a else bytes(4)
        mask = and_mask(image, 1)
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, bits, 0, len(pixels) + len(mask),
                         0, 0, len(palette), 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + table + bytes(pixels) + mask


def write_ico(path, images):
    """images: (bits, RGBA image) pairs, written in that order."""
    blobs = [(bits, image.size, dib(image, bits)) for bits, image in images]
    directory = struct.pack("<HHH", 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    body = b""
    for bits, (w, h), blob in blobs:
        directory += struct.pack("<BBBBHHII", w % 256, h % 256, 16 if bits == 4 else 0, 0, 1,
                                 bits, len(blob), offset + len(body))
        body += blob
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(directory + body)


def make_icon(path, png_name, letter):
    shields = {size: draw_shield(size, letter) for size in ICON_SIZES}
    write_ico(path, [(bits, shields[size]) for bits in (4, 24, 32) for size in ICON_SIZES])
    for size, image in shields.items():
        folder = os.path.join(HERE, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        image.save(os.path.join(folder, png_name), "PNG", optimize=True)
    return shields


# --- the hash window -------------------------------------------------------------------------

def draw_face(s):
    w = h = 340
    image = Image.new("RGB", (w * s, h * s), WHITE)
    d = ImageDraw.Draw(image)

    # The margins and the band of picture buttons: white down to row 70, then easing into the
    # skin's green, which is whole from row 195 to the bottom.
    for y in range(17 * s, h * s):
        d.line((0, y, w * s - 1, y), fill=mix(WHITE, GREEN, smoothstep((row(y, s) - 70) / 125)))

    # The title strip: black, with a dark green sheen that fades out below its top edge.
    for y in range(13 * s):
        sheen = max(0.0, 1 - row(y, s) / 6.0)
        d.line((0, y, w * s - 1, y), fill=mix(BLACK, (34, 104, 42), sheen * sheen))
    # The short shade under the strip, dark to light.
    for y, grey in zip(range(13, 17), (92, 140, 188, 228)):
        d.rectangle(box(0, y, w - 1, y, s), fill=(grey, grey, grey))
    d.text((6 * s, 0), "Sumstone", font=font("bold", 11 * s), fill=WHITE)

    # Where Edit1 lies: a light grey frame (the field covers it), and a fainter ring around it.
    d.rectangle(box(49, 31, 290, 53, s), outline=(232, 232, 232), width=s)
    d.rectangle(box(50, 32, 289, 52, s), outline=(200, 200, 200), width=s)
    # Where Memo1 lies: a white panel with a light grey edge, set off by a soft shadow.
    shadow = Image.new("L", (w * s, h * s), 0)
    ImageDraw.Draw(shadow).rectangle(box(11, 74, 331, 307, s), fill=60)
    shadow = shadow.filter(ImageFilter.GaussianBlur(2 * s))
    image.paste(Image.new("RGB", (w * s, h * s), (30, 80, 30)), (0, 0), shadow)
    d.rectangle(box(10, 72, 329, 304, s), fill=WHITE, outline=(200, 200, 200), width=s)

    # The window's edge: black along the left, the right and the bottom.
    d.rectangle(box(0, 0, 0, h - 1, s), fill=BLACK)
    d.rectangle(box(w - 1, 0, w - 1, h - 1, s), fill=BLACK)
    d.rectangle(box(0, h - 1, w - 1, h - 1, s), fill=BLACK)
    return image


def draw_minimize(s):
    image = Image.new("RGB", (7 * s, 7 * s), BLACK)
    ImageDraw.Draw(image).rectangle(box(1, 5, 5, 6, s), fill=WHITE)
    return image


def draw_close(s):
    if s == 1:
        # At its natural size the cross is a staircase of whole pixels, corner to corner.
        image = Image.new("RGB", (7, 7), BLACK)
        d = ImageDraw.Draw(image)
        d.line((0, 0, 6, 6), fill=WHITE)
        d.line((0, 6, 6, 0), fill=WHITE)
        return image
    # Larger, a smooth stroke as heavy as the staircase looks (a natural pixel across), from
    # corner to corner as the staircase runs, drawn eight times larger still and reduced.
    k = 8
    n = 7 * s * k
    big = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(big)
    weight = s * k
    past = s * k  # the ends run past the corners, so that the corners are whole
    d.line((-past, -past, n + past, n + past), fill=255, width=weight)
    d.line((-past, n + past, n + past, -past), fill=255, width=weight)
    cross = big.resize((7 * s, 7 * s), Image.LANCZOS)
    image = Image.new("RGB", (7 * s, 7 * s), BLACK)
    image.paste(Image.new("RGB", cross.size, WHITE), (0, 0), cross)
    return image


def draw_button(caption, s):
    w, h = 60 * s, 15 * s
    # The face's band behind the buttons, so that the rounded corners blend into it.
    image = Image.new("RGB", (w, h), GREEN)
    body = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(body)
    top, bottom = (150, 222, 136), (58, 140, 52)
    for y in range(h):
        d.line((0, y, w - 1, y), fill=mix(top, bottom, row(y, s) / (15 - 1)))
    shape = Image.new("L", (w, h), 0)
    ImageDraw.Draw(shape).rounded_rectangle((0, 0, w - 1, h - 1), radius=3 * s, fill=255)
    image.paste(body, (0, 0), shape)
    ImageDraw.Draw(image).rounded_rectangle((0, 0, w - 1, h - 1), radius=3 * s,
                                            outline=(196, 240, 186), width=s)

    d = ImageDraw.Draw(image)
    face = font("regular", 11 * s)
    left, upper, right, lower = d.textbbox((0, 0), caption, font=face)
    x = (w - (right - left)) // 2 - left
    y = (h - (lower - upper)) // 2 - upper
    d.text((x + s, y + s), caption, font=face, fill=(24, 72, 22))
    d.text((x, y), caption, font=face, fill=WHITE)
    return image


def version_line(facts):
    return "Version %s" % facts["SUMSTONE_FILE_VERSION"]


def draw_about(facts, s):
    w, h = 500, 250
    k = 4
    # The wave is drawn four times larger and reduced, for a smooth crest.
    wave = Image.new("RGB", (w * s * k, h * s * k), WHITE)
    d = ImageDraw.Draw(wave)

    def crest(x, rise, ripple, phase):
        t = smoothstep((x - 170) / 330)
        return h - rise * t - ripple * math.sin(2 * math.pi * (x - 170) / 260 + phase) * t

    for colour, rise, ripple, phase in (((214, 240, 206), 116, 14, 0.9),
                                        ((164, 222, 152), 92, 12, 0.2),
                                        (GREEN, 66, 10, -0.5)):
        points = [(x * k, crest(x / s, rise, ripple, phase) * s * k)
                  for x in range(140 * s, w * s + 1)]
        d.polygon(points + [(w * s * k, h * s * k), (140 * s * k, h * s * k)], fill=colour)
    image = wave.resize((w * s, h * s), Image.LANCZOS)

    d = ImageDraw.Draw(image)
    d.rectangle(box(0, 0, w - 1, h - 1, s), outline=(196, 210, 194), width=s)

    shield = draw_shield(128 * s)
    image.paste(shield, (28 * s, 34 * s), shield)

    ink, soft = (28, 60, 32), (92, 100, 94)
    d.text((168 * s, 34 * s), facts["SUMSTONE_PRODUCT_NAME"], font=font("display", 44 * s),
           fill=ink)
    d.text((172 * s, 92 * s), version_line(facts), font=font("regular", 14 * s), fill=soft)
    # The note is also what the About window tells screen readers, from the same file.
    with open(os.path.join(HERE, "hash", "about-note.txt"), encoding="ascii") as f:
        note = f.read().rstrip("\n")
    d.multiline_text((172 * s, 122 * s), note, font=font("regular", 11 * s), fill=(56, 62, 58),
                     spacing=4 * s)
    d.text((28 * s, 222 * s), "Click to close", font=font("regular", 11 * s),
           fill=(150, 156, 150))
    return image


# --- the updater window ----------------------------------------------------------------------

def draw_background(s):
    w, h = 220, 460
    image = Image.new("RGB", (w * s, h * s), (10, 10, 10))
    px = image.load()
    for y in range(2 * s, (h - 2) * s):
        base = 50 + (12 - 50) * (row(y, s) - 2) / (h - 5)
        for x in range(2 * s, (w - 2) * s):
            # A fine stripe rising to the right, a shade lighter every fourth diagonal (of
            # natural-size pixels).
            diagonal = (x + y) // s % 4
            lift = 5 if diagonal == 0 else (2 if diagonal == 1 else 0)
            v = round(base + lift * (0.4 + 0.6 * base / 50))
            px[x, y] = (v, v, v + 1)
    return image


def main():
    facts = read_facts()
    hash_dir = os.path.join(HERE, "hash")
    updater_dir = os.path.join(HERE, "updater")

    make_icon(os.path.join(hash_dir, "Sumstone.ico"), "sumstone.png", letter=False)
    make_icon(os.path.join(updater_dir, "SumstoneUpdater.ico"), "sumstone-updater.png",
              letter=True)

    for s in SCALES:
        save_jpeg(draw_face(s), os.path.join(hash_dir, scaled_name("face.jpg", s)))
        save_jpeg(draw_minimize(s), os.path.join(hash_dir, scaled_name("minimize.jpg", s)))
        save_jpeg(draw_close(s), os.path.join(hash_dir, scaled_name("close.jpg", s)))
        for name, caption in (("openfile", "Open File"), ("savelog", "Save Log"),
                              ("update", "Update"), ("clearlog", "Clear Log")):
            save_jpeg(draw_button(caption, s), os.path.join(hash_dir, scaled_name(name + ".jpg", s)))
        # The version line also goes into the JPEG comment, where a test can hold it against the
        # version facts: a changed version needs a redrawn About picture.
        save_jpeg(draw_about(facts, s), os.path.join(hash_dir, scaled_name("about.jpg", s)),
                  version_line(facts).encode("ascii"))

        save_jpeg(draw_background(s), os.path.join(updater_dir, scaled_name("background.jpg", s)))


if __name__ == "__main__":
    main()
