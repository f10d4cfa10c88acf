#!/usr/bin/env python3
"""Draws Kestro's built-in pictures as SVG files in images/icons/.

One line-icon style for every control picture: a 64 x 64 box, strokes 4 units
wide with round caps and joins, no fill unless the glyph needs one. Each glyph
is written once and coloured three ways: the normal look in white (the bars are
dark), the selected twin in the theme green and the disabled twin in the
theme's grey highlight.

It also writes the maker's logo of the welcome screen, images/logo.svg.
With --png it also renders images/splash.png and images/background.png from
their SVG sources, through a throw-away Qt program compiled in a temporary
folder (Qt SVG is what the app itself renders with).

Run from anywhere:  python3 tools/make_icons.py [--png]
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICONS = os.path.join(ROOT, "images", "icons")
IMAGES = os.path.join(ROOT, "images")

NORMAL = "#ffffff"
SELECTED = "#12af31"   # ThemeColor
DISABLED = "#797979"   # ThemeColorHighlight
LIGHT = "#aae9ad"      # HighlightLightColor

# Glyphs: SVG body text with {c} for the stroke colour. Strokes come from the
# group's attributes; a shape that fills says so itself.
GLYPHS = {
    "Menu": '<path d="M12 18H52M12 32H52M12 46H52"/>',
    "Selector": '<path d="M18 10L18 50L28 40L35 55L42 52L35 37L49 37Z"/>',
    "Sketch": '<path d="M14 50L18 38L42 14L50 22L26 46Z M38 18L46 26 M14 50L26 46"/>',
    "SketchFill": '<path d="M14 40C8 26 22 12 34 18C44 10 58 22 50 34C58 46 40 56 30 48C20 56 12 50 14 40Z" '
                  'fill="{c}" fill-opacity="0.45"/>',
    "Line": '<path d="M14 50L50 14"/><circle cx="14" cy="50" r="3" fill="{c}"/><circle cx="50" cy="14" r="3" fill="{c}"/>',
    "Arrow": '<path d="M14 50L48 16 M30 16H48V34"/>',
    "Rectangle": '<rect x="12" y="16" width="40" height="32" rx="2"/>',
    "Circle": '<circle cx="32" cy="32" r="20"/>',
    "Media": '<rect x="10" y="14" width="44" height="36" rx="3"/><path d="M14 46L26 32L34 40L40 34L50 46"/>'
             '<circle cx="42" cy="24" r="4"/>',
    "Shapes": '<path d="M10 30L20 12L30 30Z"/><circle cx="44" cy="22" r="10"/><rect x="22" y="36" width="20" height="18" rx="2"/>',
    "Camera": '<path d="M10 22H20L24 16H40L44 22H54V50H10Z"/><circle cx="32" cy="35" r="9"/>',
    "Library": '<rect x="18" y="10" width="36" height="30" rx="3"/><path d="M12 18V48H46"/><path d="M22 36L31 26L37 32L41 28L50 36"/>',
    "Group": '<rect x="8" y="8" width="48" height="48" rx="3" stroke-dasharray="6 6"/><rect x="16" y="18" width="16" height="14"/>'
             '<circle cx="40" cy="40" r="8"/>',
    "Ok": '<path d="M12 34L26 48L52 18"/>',
    "Cancel": '<path d="M16 16L48 48M48 16L16 48"/>',
    "Settings": '<circle cx="32" cy="32" r="9"/><path d="M32 8V16M32 48V56M8 32H16M48 32H56M15 15L21 21M43 43L49 49'
                'M15 49L21 43M43 21L49 15"/><circle cx="32" cy="32" r="17"/>',
    "Undo": '<path d="M22 14L12 24L22 34 M12 24H38C48 24 54 30 54 38C54 46 48 52 38 52H26"/>',
    "Redo": '<path d="M42 14L52 24L42 34 M52 24H26C16 24 10 30 10 38C10 46 16 52 26 52H38"/>',
    "Play": '<path d="M20 12L50 32L20 52Z"/>',
    "Next": '<path d="M14 14L40 32L14 50Z M50 14V50"/>',
    "Previous": '<path d="M50 14L24 32L50 50Z M14 14V50"/>',
    "Link": '<path d="M28 36C24 32 24 26 28 22L36 14C40 10 46 10 50 14C54 18 54 24 50 28L45 33"/>'
            '<path d="M36 28C40 32 40 38 36 42L28 50C24 54 18 54 14 50C10 46 10 40 14 36L19 31"/>',
    "Gif": '<rect x="6" y="14" width="52" height="36" rx="4"/><path d="M25 25H17V39H25V33H21 M32 25V39 M47 25H39V39 M39 32H45"/>',
    "Copy": '<rect x="20" y="20" width="32" height="34" rx="3"/><path d="M14 44H12V10H42V14"/>',
    "Clear": '<path d="M12 18H52 M26 18V12H38V18 M18 18L21 54H43L46 18 M28 26V46M36 26V46"/>',
    "Return": '<path d="M24 36L12 24L24 12 M12 24H40C48 24 54 30 54 38V52"/>',
    "Edit": '<path d="M10 54H54 M16 46L19 36L40 15L47 22L26 43Z M36 19L43 26"/>',
    "Ungroup": '<rect x="8" y="8" width="22" height="22" rx="2"/><rect x="34" y="34" width="22" height="22" rx="2"/>'
               '<path d="M38 10H54V26 M10 38V54H26" stroke-dasharray="4 5"/>',
    "ColorPicker": '<path d="M32 8C18 8 8 18 8 32C8 46 18 56 30 56C36 56 36 50 32 46C29 42 32 38 37 38H46C52 38 56 34 56 28'
                   'C56 16 46 8 32 8Z"/><circle cx="20" cy="30" r="3" fill="{c}"/><circle cx="26" cy="19" r="3" fill="{c}"/>'
                   '<circle cx="39" cy="18" r="3" fill="{c}"/><circle cx="47" cy="27" r="3" fill="{c}"/>',
    "Thickness": '<path d="M12 16H52" stroke-width="2"/><path d="M12 30H52" stroke-width="5"/><path d="M12 46H52" stroke-width="9"/>',
    "Text": '<path d="M14 16V12H50V16 M32 12V52 M24 52H40"/>',
    "stretch": '<path d="M14 50L50 14 M32 14H50V32 M14 32V50H32"/>',
    "Polygon": '<path d="M32 10L54 26L46 52H18L10 26Z"/><circle cx="32" cy="10" r="3" fill="{c}"/><circle cx="54" cy="26" r="3" fill="{c}"/>'
               '<circle cx="46" cy="52" r="3" fill="{c}"/><circle cx="18" cy="52" r="3" fill="{c}"/><circle cx="10" cy="26" r="3" fill="{c}"/>',
    "Lasso": '<path d="M22 40C10 36 8 24 18 16C28 8 48 10 54 20C60 30 48 40 32 40C26 40 22 44 24 48C26 52 22 56 16 54"/>',
    "Add": '<path d="M32 12V52M12 32H52"/>',
    "Share": '<path d="M22 24H14V54H50V24H42 M32 36V8 M22 18L32 8L42 18"/>',
    "Blank": '<path d="M16 8H40L50 18V56H16Z M40 8V18H50"/>',
    "Back": '<path d="M40 12L20 32L40 52"/>',
    "Close": '<circle cx="32" cy="32" r="22"/><path d="M24 24L40 40M40 24L24 40"/>',
    "Download": '<path d="M32 8V40 M20 28L32 40L44 28 M12 42V54H52V42"/>',
    "Layer": '<path d="M32 10L56 22L32 34L8 22Z"/><path d="M8 32L32 44L56 32"/><path d="M8 42L32 54L56 42"/>',
}

# Own pairs, in the order of the table of built-in pictures.
PAIRS = ["Menu", "Selector", "Sketch", "SketchFill", "Line", "Arrow", "Rectangle", "Circle", "Media", "Shapes",
         "Camera", "Library", "Group", "Ok", "Cancel", "Settings", "Undo", "Redo", "Play", "Next", "Previous", "Link",
         "Gif", "Copy", "Clear", "Return", "Edit", "Ungroup", "ColorPicker", "Thickness", "Text", "stretch",
         "Polygon", "Lasso", "Add", "Share", "Blank", "Back", "Close", "Tack1", "Tack2", "Tack3", "Tack4", "Download"]
DISABLED_TWINS = ["Cancel", "Play", "Next", "Previous", "Link", "Add"]

TACK_COLOURS = {"Tack1": "#e53935", "Tack2": "#1e88e5", "Tack3": "#fdd835", "Tack4": "#12af31"}


def icon_svg(body, colour):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
            '<g fill="none" stroke="{c}" stroke-width="4" stroke-linecap="round" stroke-linejoin="round">'
            + body + '</g></svg>\n').format(c=colour)


def tack_svg(colour, selected):
    ring = ('<circle cx="32" cy="26" r="21" fill="none" stroke="%s" stroke-width="4"/>' % SELECTED) if selected else ""
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
            '<ellipse cx="36" cy="56" rx="10" ry="3" fill="#000000" fill-opacity="0.25"/>'
            '<path d="M32 34L34 58" stroke="#9e9e9e" stroke-width="3" stroke-linecap="round"/>'
            '<circle cx="32" cy="26" r="15" fill="%s" stroke="#000000" stroke-opacity="0.35" stroke-width="2"/>'
            '<circle cx="27" cy="21" r="5" fill="#ffffff" fill-opacity="0.55"/>%s</svg>\n') % (colour, ring)


def badge_svg(background, body):
    """A share target: a white glyph on a round badge of the target's colour."""
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
            '<circle cx="32" cy="32" r="30" fill="%s"/>'
            '<g fill="none" stroke="#ffffff" stroke-width="4" stroke-linecap="round" stroke-linejoin="round">%s</g>'
            '</svg>\n') % (background, body)


SHARE = {
    "SmsIcon": ("#43a047", '<path d="M14 18H50V42H30L20 50V42H14Z"/><circle cx="24" cy="30" r="1.5" fill="#ffffff"/>'
                           '<circle cx="32" cy="30" r="1.5" fill="#ffffff"/><circle cx="40" cy="30" r="1.5" fill="#ffffff"/>'),
    "FacebookIcon": ("#3b5998", '<path d="M36 52V30H44 M36 30V22C36 17 39 14 44 14H46 M28 32H44"/>'),
    "InstagramIcon": ("#b1387e", '<rect x="16" y="16" width="32" height="32" rx="9"/><circle cx="32" cy="32" r="7"/>'
                                 '<circle cx="41" cy="23" r="1.5" fill="#ffffff"/>'),
    "TwitterIcon": ("#1da1f2", '<path d="M14 42C22 46 34 46 40 38C46 31 46 24 46 22L50 18L45 19C42 15 35 15 33 21'
                               'C31 25 33 28 33 28C26 28 20 24 16 20C14 26 17 31 21 33L17 33C18 37 22 39 25 39'
                               'C22 42 18 42 14 42Z"/>'),
    "EmailIcon": ("#616161", '<rect x="12" y="18" width="40" height="28" rx="2"/><path d="M12 20L32 34L52 20"/>'),
    "CopyLinkIcon": ("#424242", '<path d="M28 36C24 32 24 27 28 23L33 18C37 14 42 14 46 18C50 22 50 27 46 31L43 34"/>'
                                '<path d="M36 28C40 32 40 37 36 41L31 46C27 50 22 50 18 46C14 42 14 37 18 33L21 30"/>'),
}

# The word "kestro" in the line style: lower-case letters on an x-height of 36.
WORDMARK = ('<path d="M8 6V54 M30 24L10 40 M16 35L32 54"/>'                       # k
            '<path d="M44 40H70C70 30 64 24 57 24C49 24 44 31 44 39C44 48 50 54 58 54C63 54 67 52 69 49"/>'  # e
            '<path d="M100 28C97 25 93 24 89 24C83 24 79 27 79 31C79 41 101 36 101 46C101 51 96 54 90 54'
            'C85 54 81 52 78 49"/>'                                                 # s
            '<path d="M116 12V46C116 51 119 54 124 54H128 M108 25H128"/>'           # t
            '<path d="M138 54V24 M138 36C140 28 146 24 154 24"/>'                    # r
            '<circle cx="175" cy="39" r="15"/>')                                     # o


def header_logo_svg():
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="264" height="64" viewBox="0 0 264 64">'
            '<g fill="none" stroke="#ffffff" stroke-width="6" stroke-linecap="round" stroke-linejoin="round">'
            '<g transform="translate(4 2)">%s</g>'
            '<path d="M214 46C226 30 238 22 256 18C246 26 240 34 238 46C232 40 222 40 214 46Z" fill="#ffffff"/>'
            '</g></svg>\n') % WORDMARK


def maker_logo_svg():
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
            '<circle cx="32" cy="32" r="26" fill="none" stroke="#ffffff" stroke-width="4"/>'
            '<path d="M32 6A26 26 0 0 1 32 58Z" fill="#ffffff"/>'
            '<path d="M20 20V44 M20 32H32" fill="none" stroke="#ffffff" stroke-width="4" stroke-linecap="round"/>'
            '<path d="M44 20V44" fill="none" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
            '</svg>\n') % SELECTED


# The maker's logo of the welcome screen (images/logo.svg, 180 x 88): the
# mark beside the name in straight strokes, white on the theme green.
LETTERS = {
    "H": "M0 0V24 M0 12H12 M12 0V24",
    "A": "M0 24L6 0L12 24 M2.5 15H9.5",
    "L": "M0 0V24H11",
    "V": "M0 0L6 24L12 0",
    "N": "M0 24V0L12 24V0",
    "E": "M11 0H0V24H11 M0 12H8",
}


def maker_wordmark_svg():
    letters = "".join('<path transform="translate(%d 32)" d="%s"/>' % (70 + 15 * i, LETTERS[c])
                      for i, c in enumerate("HALVANE"))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="180" height="88" viewBox="0 0 180 88">'
            '<g transform="translate(4 16) scale(0.875)">'
            '<circle cx="32" cy="32" r="26" fill="none" stroke="#ffffff" stroke-width="4"/>'
            '<path d="M32 6A26 26 0 0 1 32 58Z" fill="#ffffff"/>'
            '<path d="M20 20V44 M20 32H32" fill="none" stroke="#ffffff" stroke-width="4" stroke-linecap="round"/>'
            '<path d="M44 20V44" fill="none" stroke="%s" stroke-width="4" stroke-linecap="round"/></g>'
            '<g fill="none" stroke="#ffffff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round">%s</g>'
            '</svg>\n') % (SELECTED, letters)


def cork_board_svg():
    rnd = random.Random(1314)
    w, h = 750, 1314
    dots = []
    for _ in range(1400):
        x, y = rnd.uniform(0, w), rnd.uniform(0, h)
        r = rnd.uniform(1.0, 4.5)
        shade = rnd.choice(["#8d5a2b", "#a86f3a", "#c98f52", "#6f4420", "#d8a466"])
        dots.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" fill-opacity="%.2f"/>'
                    % (x, y, r, shade, rnd.uniform(0.35, 0.8)))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            '<rect width="%d" height="%d" fill="#b97d45"/>%s'
            '<rect x="6" y="6" width="%d" height="%d" fill="none" stroke="#6f4420" stroke-width="12"/>'
            '</svg>\n') % (w, h, w, h, w, h, "".join(dots), w - 12, h - 12)


def splash_svg():
    # The app's mark over the word, white on the green background, under a
    # clear band of 230: the start-up splash shows the mark a third of the way
    # down, and the welcome screen, which slides the same picture up by 220,
    # brings it to the top of the screen whole.
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="500" height="650" viewBox="0 0 500 650">'
            '<g transform="translate(0 230)">'
            '<rect x="150" y="10" width="200" height="200" rx="44" fill="#ffffff" fill-opacity="0.15" '
            'stroke="#ffffff" stroke-width="8"/>'
            '<g fill="none" stroke="#ffffff" stroke-width="10" stroke-linecap="round" stroke-linejoin="round">'
            '<path d="M190 160C210 110 250 70 310 56C284 86 270 116 266 160C246 144 214 144 190 160Z" fill="#ffffff"/>'
            '<path d="M186 180C220 170 260 172 314 184"/>'
            '</g>'
            '<g fill="none" stroke="#ffffff" stroke-width="9" stroke-linecap="round" stroke-linejoin="round" '
            'transform="translate(70 270) scale(1.8)">%s</g></g>'
            '</svg>\n') % WORDMARK


def background_svg():
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="750" height="1314" viewBox="0 0 750 1314">'
            '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#1fc541"/><stop offset="1" stop-color="#0c7f23"/></linearGradient></defs>'
            '<rect width="750" height="1314" fill="url(#g)"/>'
            '<g fill="none" stroke="#ffffff" stroke-opacity="0.07" stroke-width="6" stroke-linecap="round">'
            '<path d="M-40 1100C120 980 260 1160 420 1040C560 930 660 1010 800 920"/>'
            '<path d="M-40 1200C140 1090 300 1250 460 1130C600 1030 690 1110 800 1030"/>'
            '</g></svg>\n')


def write(name, text):
    with open(os.path.join(ICONS, name), "w", encoding="utf-8") as f:
        f.write(text)


def make_svgs():
    os.makedirs(ICONS, exist_ok=True)
    for old in os.listdir(ICONS):
        if old.endswith(".svg"):
            os.remove(os.path.join(ICONS, old))
    count = 0
    for name in PAIRS:
        if name in TACK_COLOURS:
            write(name + "Icon.svg", tack_svg(TACK_COLOURS[name], False))
            write(name + "SelectedIcon.svg", tack_svg(TACK_COLOURS[name], True))
        else:
            write(name + "Icon.svg", icon_svg(GLYPHS[name], NORMAL))
            write(name + "SelectedIcon.svg", icon_svg(GLYPHS[name], SELECTED))
        count += 2
    for name in DISABLED_TWINS:
        write(name + "DisabledIcon.svg", icon_svg(GLYPHS[name], DISABLED))
        count += 1
    write("AddLightIcon.svg", icon_svg(GLYPHS["Add"], LIGHT))
    write("LayerIcon.svg", icon_svg(GLYPHS["Layer"], NORMAL))
    write("LayerSelectedIcon.svg", icon_svg(GLYPHS["Layer"], SELECTED))
    count += 3
    write("HeaderLogo.svg", header_logo_svg())
    write("CorkBoard.svg", cork_board_svg())
    write("HalvaneIcon.svg", maker_logo_svg())
    count += 3
    for key, (bg, body) in SHARE.items():
        write(key + ".svg", badge_svg(bg, body))
        count += 1
    with open(os.path.join(IMAGES, "splash.svg"), "w", encoding="utf-8") as f:
        f.write(splash_svg())
    with open(os.path.join(IMAGES, "background.svg"), "w", encoding="utf-8") as f:
        f.write(background_svg())
    with open(os.path.join(IMAGES, "logo.svg"), "w", encoding="utf-8") as f:
        f.write(maker_wordmark_svg())
    print("wrote %d pictures in %s" % (count, ICONS))


RENDERER = r'''
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; i += 2) {
        QSvgRenderer svg{QString::fromLocal8Bit(argv[i])};
        QImage image(svg.defaultSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        if (!image.save(QString::fromLocal8Bit(argv[i + 1])))
            return 1;
    }
    return 0;
}
'''


def make_pngs():
    tmp = tempfile.mkdtemp()
    try:
        src = os.path.join(tmp, "render.cpp")
        exe = os.path.join(tmp, "render")
        with open(src, "w") as f:
            f.write(RENDERER)
        flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "Qt6Svg", "Qt6Gui", "Qt6Core"],
                                        text=True).split()
        subprocess.check_call(["g++", "-std=c++17", "-fPIC", src, "-o", exe] + flags)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.check_call([exe,
                               os.path.join(IMAGES, "splash.svg"), os.path.join(IMAGES, "splash.png"),
                               os.path.join(IMAGES, "background.svg"), os.path.join(IMAGES, "background.png")],
                              env=env)
        print("rendered images/splash.png and images/background.png")
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    make_svgs()
    if "--png" in sys.argv:
        make_pngs()
