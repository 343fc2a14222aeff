#!/usr/bin/python3
"""Draws the editor's three images: resources/img/bkg.png, knob.png and sync.png.

    /usr/bin/python3 tools/images/make_images.py [output-folder]

Everything is drawn at SCALE times the final size and reduced with a box filter, which
anti-aliases every edge. The output is deterministic: running it twice gives the same files.
Needs Python 3 with Pillow and the DejaVu fonts (Debian: python3-pil, fonts-dejavu-core).
"""

import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

SCALE = 4

EDITOR_W, EDITOR_H = 600, 400
FRAME = 100                      # every film-strip frame is FRAME x FRAME pixels
KNOB_FRAMES = 100
SYNC_FRAMES = 6
KNOB_XS = (29, 176, 323, 470)    # left edge of each knob; all knobs have their top at y 28
KNOB_Y = 28
KNOB_LABELS = ("LENGTH", "SMOOTH", "PUNCH", "SYNC")
HISTORY = (0, 170, 600, 330)     # both level histories share this rectangle
VERSION_BOX = (530, 350, 600, 360)
SYNC_TEXTS = ("8th", "8th dot", "4th", "4th dot", "1/2 bar", "1 bar")

# Geometry inside one frame (1x pixels).
CX, CY = 50.0, 44.0
ARC_R = 40.0                     # radius of the value track
ARC_W = 4.0
BODY_R = 31.0
CAP_R = 26.0
SWEEP = 135.0                    # the pointer turns from -SWEEP to +SWEEP degrees (0 = up)
READOUT = (23, 84, 77, 98)

# Palette.
BG_TOP = (44, 45, 54)
BG_BOTTOM = (22, 23, 28)
CARD_TOP = (50, 51, 61)
CARD_BOTTOM = (34, 35, 43)
CARD_EDGE = (66, 67, 80)
ACCENT = (150, 120, 240)
ACCENT_SOFT = (200, 186, 255)
OUTPUT_BARS = (93, 71, 146)
LABEL = (206, 203, 222)
MUTED = (118, 115, 136)
TRACK = (50, 51, 64)
PANEL_TOP = (20, 21, 27)
PANEL_BOTTOM = (12, 13, 17)
GRID = (32, 33, 42)
GRID_STRONG = (46, 47, 60)

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def font(name, size_px):
    """A DejaVu face at size_px final pixels (scaled for drawing)."""
    return ImageFont.truetype(os.path.join(FONT_DIR, name), int(round(size_px * SCALE)))


def s(v):
    return v * SCALE


def lerp(a, b, t):
    return a + (b - a) * t


def lerp_rgb(c0, c1, t):
    return tuple(int(round(lerp(c0[i], c1[i], t))) for i in range(3))


def vertical_gradient(size, top, bottom):
    w, h = size
    column = Image.new("RGB", (1, h))
    px = column.load()
    for y in range(h):
        px[0, y] = lerp_rgb(top, bottom, y / max(1, h - 1))
    return column.resize((w, h))


def radial_gradient(size, centre, radius, inner, outer):
    """An RGB disc gradient: inner colour at centre, outer colour at radius and beyond."""
    w, h = size
    g = Image.radial_gradient("L")          # 256 x 256, 0 in the middle, 255 at radius 128
    g = g.resize((int(radius * 2), int(radius * 2)))
    mask = Image.new("L", size, 255)
    mask.paste(g, (int(centre[0] - radius), int(centre[1] - radius)))
    return Image.composite(Image.new("RGB", size, outer), Image.new("RGB", size, inner), mask)


def tracked_text(draw, xy, text, fnt, fill, tracking_px, anchor="ls"):
    """Draws text with extra space between letters; xy is at final scale, anchor as Pillow's
    ('ls' left, 'ms' centred, 'rs' right, on the baseline)."""
    widths = [draw.textlength(ch, font=fnt) for ch in text]
    total = sum(widths) + s(tracking_px) * (len(text) - 1)
    x, y = s(xy[0]), s(xy[1])
    if anchor[0] == "m":
        x -= total / 2
    elif anchor[0] == "r":
        x -= total
    for ch, w in zip(text, widths):
        draw.text((x, y), ch, font=fnt, fill=fill, anchor="l" + anchor[1])
        x += w + s(tracking_px)


def reduce(img):
    """SCALE x reduction with a box filter; RGBA is reduced premultiplied, so transparent
    pixels leave no dark fringe."""
    w, h = img.size
    if img.mode == "RGBA":
        return img.convert("RGBa").resize((w // SCALE, h // SCALE), Image.BOX).convert("RGBA")
    return img.resize((w // SCALE, h // SCALE), Image.BOX)


def rounded_box(draw, box, radius, **kw):
    draw.rounded_rectangle([s(v) for v in box], radius=s(radius), **kw)


def add_grain(img, amount, seed):
    """Adds faint fixed noise, so large flat areas do not band."""
    rnd = random.Random(seed)
    w, h = img.size
    noise = Image.new("L", (w, h))
    noise.putdata([128 + rnd.randint(-amount, amount) for _ in range(w * h)])
    grain = Image.merge("RGB", (noise, noise, noise))
    return ImageChops.add(img, grain, 1.0, -128)


# ---------------------------------------------------------------------------------------
# Background
# ---------------------------------------------------------------------------------------

def make_background():
    size = (s(EDITOR_W), s(EDITOR_H))
    img = vertical_gradient(size, BG_TOP, BG_BOTTOM).convert("RGBA")
    draw = ImageDraw.Draw(img)

    # A thin accent line along the top edge and a highlight under it.
    draw.rectangle([0, 0, size[0], s(2) - 1], fill=ACCENT + (255,))
    draw.rectangle([0, s(2), size[0], s(3) - 1], fill=(70, 66, 96, 255))

    # One card behind each knob and its label.
    label_font = font("DejaVuSans-Bold.ttf", 10.5)
    for x, label in zip(KNOB_XS, KNOB_LABELS):
        card = (x - 12, 12, x + FRAME + 12, 162)
        shadow = Image.new("RGBA", size, (0, 0, 0, 0))
        ImageDraw.Draw(shadow).rounded_rectangle(
            [s(card[0]), s(card[1] + 3), s(card[2]), s(card[3] + 3)], radius=s(10), fill=(0, 0, 0, 150))
        shadow = shadow.filter(ImageFilter.GaussianBlur(s(4)))
        img.alpha_composite(shadow)
        face = vertical_gradient((s(card[2] - card[0]), s(card[3] - card[1])), CARD_TOP, CARD_BOTTOM)
        mask = Image.new("L", face.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle([0, 0, face.size[0] - 1, face.size[1] - 1], radius=s(10), fill=255)
        img.paste(face, (s(card[0]), s(card[1])), mask)
        rounded_box(draw, card, 10, outline=CARD_EDGE + (255,), width=s(1))
        # A highlight along the card's top edge.
        draw.line([s(card[0] + 10), s(card[1]) + s(1), s(card[2] - 10), s(card[1]) + s(1)],
                  fill=(88, 89, 104, 255), width=s(1))
        # The recess the knob sits in.
        cx, cy = x + CX, KNOB_Y + CY
        well = Image.new("RGBA", size, (0, 0, 0, 0))
        ImageDraw.Draw(well).ellipse([s(cx - 46), s(cy - 46), s(cx + 46), s(cy + 46)], fill=(10, 10, 14, 120))
        well = well.filter(ImageFilter.GaussianBlur(s(3)))
        img.alpha_composite(well)
        # The label under the knob, with a small accent bar under it.
        tracked_text(draw, (x + FRAME / 2, 148), label, label_font, LABEL + (255,), 2.2, anchor="ms")
        draw.rounded_rectangle([s(x + 42), s(153), s(x + 58), s(154.5)], radius=s(0.75), fill=ACCENT + (255,))

    # The panel the level histories are drawn on.
    hx0, hy0, hx1, hy1 = HISTORY
    panel = vertical_gradient((s(hx1 - hx0), s(hy1 - hy0)), PANEL_TOP, PANEL_BOTTOM)
    img.paste(panel, (s(hx0), s(hy0)))
    # Level grid: quarter steps of the panel's height.
    for k in (1, 2, 3):
        y = hy1 - (hy1 - hy0) * k / 4
        draw.line([s(hx0), s(y), s(hx1), s(y)], fill=GRID + (255,), width=s(1))
    # Time grid: the history spans eight beats, one every 75 pixels; the bar line is stronger.
    for k in range(1, 8):
        x = hx0 + 75 * k
        colour = GRID_STRONG if k % 4 == 0 else GRID
        draw.line([s(x), s(hy0), s(x), s(hy1)], fill=colour + (255,), width=s(1))
    # Edges above and below the panel, outside the drawing rectangle.
    draw.rectangle([0, s(hy0 - 1), size[0], s(hy0) - 1], fill=(60, 61, 74, 255))
    draw.rectangle([0, s(hy1), size[0], s(hy1 + 1) - 1], fill=(60, 61, 74, 255))
    draw.rectangle([0, s(hy1 + 1), size[0], s(hy1 + 2) - 1], fill=(14, 14, 18, 255))
    # Title and tagline.
    title_font = font("DejaVuSans-Bold.ttf", 27)
    tracked_text(draw, (26, 370), "TOLVANE", title_font, (238, 236, 246, 255), 5.5)
    tag_font = font("DejaVuSans-Bold.ttf", 8.5)
    tracked_text(draw, (28, 386), "TEMPO-SYNCED DUCKER", tag_font, ACCENT + (255,), 2.4)

    # Legend of the two histories.
    legend_font = font("DejaVuSans-Bold.ttf", 8.5)
    lx, ly = 300, 356
    draw.rounded_rectangle([s(lx), s(ly - 7), s(lx + 10), s(ly + 1)], radius=s(1.5), fill=(255, 255, 255, 255))
    tracked_text(draw, (lx + 16, ly), "INPUT", legend_font, LABEL + (255,), 1.6)
    lx2 = lx + 78
    draw.rounded_rectangle([s(lx2), s(ly - 7), s(lx2 + 10), s(ly + 1)], radius=s(1.5), fill=OUTPUT_BARS + (255,))
    draw.rounded_rectangle([s(lx2), s(ly - 7), s(lx2 + 10), s(ly + 1)], radius=s(1.5),
                           outline=(140, 118, 205, 255), width=s(1))
    tracked_text(draw, (lx2 + 16, ly), "OUTPUT", legend_font, LABEL + (255,), 1.6)

    # The version text is drawn by the editor in VERSION_BOX; the maker's name sits below it.
    maker_font = font("DejaVuSans-Bold.ttf", 8)
    vx = (VERSION_BOX[0] + VERSION_BOX[2]) / 2
    tracked_text(draw, (vx, 378), "SKARVEL", maker_font, MUTED + (255,), 2.4, anchor="ms")

    out = reduce(img).convert("RGB")
    out = add_grain(out, 3, 1)
    return out.convert("RGBA")


# ---------------------------------------------------------------------------------------
# Knob frames
# ---------------------------------------------------------------------------------------

def polar(angle_deg, radius):
    """A point at angle_deg (0 = up, clockwise) and radius from the knob centre, at draw scale."""
    a = math.radians(angle_deg)
    return s(CX + radius * math.sin(a)), s(CY - radius * math.cos(a))


def arc(draw, r, a0, a1, colour, width):
    """An arc between two knob angles with round ends."""
    if a1 < a0:
        a0, a1 = a1, a0
    box = [s(CX - r), s(CY - r), s(CX + r), s(CY + r)]
    draw.arc(box, a0 - 90, a1 - 90, fill=colour, width=int(s(width)))
    for a in (a0, a1):
        # The arc's stroke lies inside box; centre the caps on the stroke.
        px, py = polar(a, r - width / 2)
        rr = s(width) / 2
        draw.ellipse([px - rr, py - rr, px + rr, py + rr], fill=colour)


def knob_base():
    """Everything of a knob that does not move: shadow, body and cap, at draw scale."""
    size = (s(FRAME), s(FRAME))
    img = Image.new("RGBA", size, (0, 0, 0, 0))

    shadow = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).ellipse(
        [s(CX - BODY_R), s(CY - BODY_R + 4), s(CX + BODY_R), s(CY + BODY_R + 4)], fill=(0, 0, 0, 200))
    img.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(s(3.5))))

    # Body: a metal ring lit from above.
    body = radial_gradient(size, (s(CX - 8), s(CY - 14)), s(BODY_R * 1.9), (92, 93, 106), (26, 27, 33))
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).ellipse([s(CX - BODY_R), s(CY - BODY_R), s(CX + BODY_R), s(CY + BODY_R)], fill=255)
    img.paste(body.convert("RGBA"), (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.ellipse([s(CX - BODY_R), s(CY - BODY_R), s(CX + BODY_R), s(CY + BODY_R)],
              outline=(12, 12, 16, 255), width=s(1))

    # Knurled edge: fine radial ribs around the body.
    ribs = Image.new("RGBA", size, (0, 0, 0, 0))
    rd = ImageDraw.Draw(ribs)
    for k in range(48):
        a = k * 360.0 / 48
        rd.line([polar(a, CAP_R + 0.8), polar(a, BODY_R - 1.2)], fill=(0, 0, 0, 70), width=s(1))
    img.alpha_composite(ribs)

    # Cap: a slightly domed top face.
    cap = radial_gradient(size, (s(CX - 6), s(CY - 10)), s(CAP_R * 1.7), (78, 79, 92), (36, 37, 45))
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).ellipse([s(CX - CAP_R), s(CY - CAP_R), s(CX + CAP_R), s(CY + CAP_R)], fill=255)
    img.paste(cap.convert("RGBA"), (0, 0), mask)
    # Rim light on the top half of the cap, shadow on the bottom half.
    box = [s(CX - CAP_R), s(CY - CAP_R), s(CX + CAP_R), s(CY + CAP_R)]
    d.arc(box, 200, 340, fill=(130, 131, 148, 255), width=s(1))
    d.arc(box, 20, 160, fill=(16, 16, 20, 255), width=s(1))
    return img


def readout(img, text):
    d = ImageDraw.Draw(img)
    rounded_box(d, READOUT, 4, fill=(10, 10, 13, 255), outline=(58, 59, 72, 255), width=s(1))
    f = font("DejaVuSansCondensed-Bold.ttf", 10)
    cx = (READOUT[0] + READOUT[2]) / 2
    cy = (READOUT[1] + READOUT[3]) / 2 + 0.2
    d.text((s(cx), s(cy)), text, font=f, fill=ACCENT_SOFT + (255,), anchor="mm")


def glow_layer(size, draw_fn, blur, strength):
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    draw_fn(ImageDraw.Draw(layer))
    layer = layer.filter(ImageFilter.GaussianBlur(blur))
    if strength != 1.0:
        r, g, b, a = layer.split()
        a = a.point(lambda v: int(min(255, v * strength)))
        layer = Image.merge("RGBA", (r, g, b, a))
    return layer


def pointer(img, angle):
    d = ImageDraw.Draw(img)
    p0, p1 = polar(angle, 10.5), polar(angle, CAP_R - 4)
    d.line([p0, p1], fill=(250, 248, 255, 255), width=s(3))
    for p in (p0, p1):
        r = s(1.5)
        d.ellipse([p[0] - r, p[1] - r, p[0] + r, p[1] + r], fill=(250, 248, 255, 255))


def knob_frame(base, value):
    """One frame of a percentage knob; value in 0..1."""
    img = base.copy()
    size = img.size
    angle = -SWEEP + 2 * SWEEP * value
    d = ImageDraw.Draw(img)
    arc(d, ARC_R, -SWEEP, SWEEP, TRACK + (255,), ARC_W)
    img.alpha_composite(glow_layer(size, lambda g: arc(g, ARC_R, -SWEEP, angle, ACCENT + (255,), ARC_W),
                                   s(2.5), 0.9))
    d = ImageDraw.Draw(img)
    arc(d, ARC_R - 0.8, -SWEEP, angle, ACCENT + (255,), ARC_W - 1.6)
    pointer(img, angle)
    percent = int(round(1 + 99 * value))
    readout(img, "%d%%" % percent)
    return img


def sync_frame(base, index):
    """One frame of the beat-division switch; index in 0..5."""
    img = base.copy()
    size = img.size
    n = len(SYNC_TEXTS)
    angles = [-SWEEP + 2 * SWEEP * k / (n - 1) for k in range(n)]
    d = ImageDraw.Draw(img)
    arc(d, ARC_R, -SWEEP, SWEEP, TRACK + (255,), ARC_W)
    for k, a in enumerate(angles):
        px, py = polar(a, ARC_R - ARC_W / 2)
        r = s(2.6)
        d.ellipse([px - r, py - r, px + r, py + r], fill=(70, 71, 86, 255))
    sel = angles[index]
    px, py = polar(sel, ARC_R - ARC_W / 2)

    def lit(g):
        r = s(3.2)
        g.ellipse([px - r, py - r, px + r, py + r], fill=ACCENT + (255,))
    img.alpha_composite(glow_layer(size, lit, s(3), 1.4))
    d = ImageDraw.Draw(img)
    r = s(2.8)
    d.ellipse([px - r, py - r, px + r, py + r], fill=ACCENT_SOFT + (255,))
    pointer(img, sel)
    readout(img, SYNC_TEXTS[index])
    return img


def make_strip(frames):
    strip = Image.new("RGBA", (FRAME, FRAME * len(frames)), (0, 0, 0, 0))
    for k, f in enumerate(frames):
        strip.paste(reduce(f), (0, FRAME * k))
    return strip


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "img")
    os.makedirs(out_dir, exist_ok=True)

    make_background().save(os.path.join(out_dir, "bkg.png"), optimize=True)
    base = knob_base()
    knob = make_strip([knob_frame(base, k / (KNOB_FRAMES - 1)) for k in range(KNOB_FRAMES)])
    knob.save(os.path.join(out_dir, "knob.png"), optimize=True)
    sync = make_strip([sync_frame(base, k) for k in range(SYNC_FRAMES)])
    sync.save(os.path.join(out_dir, "sync.png"), optimize=True)
    print("wrote bkg.png, knob.png and sync.png to", out_dir)


if __name__ == "__main__":
    main()
