"""Where the app's controls are, in logical units, and what each screen
shows at a few points, so that taps and checks are placed from the layout.

The app lays itself out in logical units: a window under 1000 x 1920 pixels
is its own logical size at scale 1, a larger one is scaled to hold the
design size 750 x 1314 (applib/managers/Configuration.cpp, logicalSize); the
stage host shows the stage pixel for pixel (src/main.cpp). A place below is
a function of the logical width and height, written from the screen's code
(the file named beside it) and checked on the pictures of a run."""

import math

from screen import colour_distance

DESIGN_WIDTH, DESIGN_HEIGHT = 750, 1314

THEME_GREEN = 0x12AF31    # the welcome screen, the headers (ThemeColor)
WHITE = 0xFFFFFF
BLACK = 0x000000
FACEBOOK_BLUE = 0x3B5998
LOG_OUT_RED = 0x9E1B1B    # the settings dialog's "Log out" (SettingsModal LOG_OUT_COLOR)


def logical_size(width, height):
    """The logical width, height and scale of a window of this many pixels."""
    if width >= 1000 or height >= 1920:
        rw, rh = width / DESIGN_WIDTH, height / DESIGN_HEIGHT
        scale = min(rw, rh)
        if rw < rh:
            return DESIGN_WIDTH, math.trunc(height * DESIGN_WIDTH / width), scale
        return math.trunc(width * DESIGN_HEIGHT / height), DESIGN_HEIGHT, scale
    return width, height, 1.0


# ---- what the screens' code says

# The welcome screen's sign-in box stands at the foot of the screen, 525 high
# (application/views/WelcomeView.cpp): the Facebook button 40 down, 73 high,
# 85 % of the width; "OR" under it; the e-mail box (73 + 5 high,
# application/views/controls/AccountField.cpp) under "OR".
LOGIN_BOX_HEIGHT = 525
FACEBOOK_TOP = 40
EMAIL_BOX_TOP = 183          # in the box: 40 + 73 + 30 + the "OR" line (40)
ACCOUNT_BOX_HEIGHT = 78
BUTTON_SHARE = 0.85

# The password dialogs' field: 170 down, 70 + 5 high, 90 % of the width
# (application/views/modals/PasswordModal.cpp); "Account Exists" has "OR"
# 35 under it and "Forgot Password?" (70 high) 10 under that
# (application/views/modals/ForgotPasswordModal.cpp).
PASSWORD_FIELD_TOP = 170
PASSWORD_FIELD_HEIGHT = 75
FORGOT_TOP = PASSWORD_FIELD_TOP + PASSWORD_FIELD_HEIGHT + 35 + 40 + 10
FORGOT_HEIGHT = 70

# The header of the board and of the dialogs (applib/application/views/View.cpp,
# buildHeader): NavBarHeight high; the board's Settings button (96 wide) at its
# right edge (application/views/forms/StoriesForm.cpp).
HEADER_HEIGHT = 76
SETTINGS_SIDE = 96

# The board's round Add button: AppButtonHeight + 50 across (98 + 50 on a
# window up to 640 wide, 125 + 50 past it), 50 in from the right and the foot
# (StoriesForm::buildNewButton, applib/managers/Configuration.cpp).
ADD_MARGIN = 50


def _add_side(w):
    return (98 if w <= 640 else 125) + 50


def _add_centre(w, h):
    side = _add_side(w)
    return w - ADD_MARGIN - side / 2, h - ADD_MARGIN - side / 2


# The editor screen's edit bar (application/views/bars/EditAppBar.cpp,
# application/views/KestroEditorView.cpp): AppBarHeight (94) + 50 high, its top
# 40 down; button n (Menu, Selector, Sketch, Text, Media, Group) AppButtonHeight
# apart (10 larger on a window up to 640 wide), at n * slot + gap * (n + 1)
# with the gap ceil((width - 5 * slot) / 6), centred on the bar's height; the
# sixth lies off a narrow window.
EDIT_BAR_TOP = 40
EDIT_BAR_HEIGHT = 94 + 50
EDIT_BUTTONS = ("menu", "selector", "sketch", "text", "media")


def _edit_button(n):
    def centre(w, h):
        slot = _button_height(w)
        side = slot + (10 if w <= 640 else 0)
        gap = math.ceil((w - 5 * slot) / 6)
        return n * slot + gap * (n + 1) + side / 2, EDIT_BAR_TOP + EDIT_BAR_HEIGHT / 2
    return centre


# The frames bar at the editor's foot (application/views/bars/FramesAppBar.cpp):
# AppBarHeight high; Link a square of its height at its left, the add button
# (116 across) at its right end; the frame slider between Play and the remove
# button (96): it starts 94 + 94 * 1.25 + 20 in and ends 116 + 96 short of
# the right, and a press on its track moves the thumb there.
FRAMES_BAR_HEIGHT = 94
ADD_FRAME_SIDE, REMOVE_FRAME_SIDE = 116, 96


def _frames_bar_y(h):
    return h - FRAMES_BAR_HEIGHT / 2


# A form's header (applib/application/views/forms/Form.cpp): AppBarHeight
# high, its right button (98 across) 15 in from the screen's right edge.
FORM_HEADER_HEIGHT = 94


# The text editor (applib/application/views/forms/TextEditorForm.cpp): its bar
# 80 high stands a header above the foot; Go, 150 across, 40 in from the bar's
# right end (the bar reaches 10 past the screen on each side).
def _text_go(w, h):
    return w + 10 - 40 - 150 / 2, h - FORM_HEADER_HEIGHT - 80 + 40 - 2


# The editor's choosers (drawinglib/application/views/forms/SelectView.cpp,
# application/views/bars/EditAppBar.cpp), laid as the viewer's below.
MENU_ROWS = [["Medium", "Medium"]]                     # Exit, Save
MEDIA_ROWS = [["Medium", "Medium"], ["Medium"]]        # Camera, Library; Shapes
SKETCH_ROWS = [[None, None], [None, "Large", None], [None]]   # Box, Circle; Line, Sketch, Arrow; Fill


# The settings dialog (application/views/modals/SettingsModal.cpp): "Log out",
# 70 high, 125 above the dialog's foot, 90 % of the width.
LOG_OUT_TOP_FROM_FOOT = 125
SETTINGS_BUTTON_HEIGHT = 70


# The board's first tile (application/views/forms/StoriesForm.cpp, gridFor;
# application/views/StoryView.cpp): the list starts under the header; the
# first cell's tile stands 5 % of the width in and 10 % down, the column's
# width (w / 2 - 0.1 w - 1) plus 5 % on each side (the page is square,
# StoryWidth = StoryHeight in config/Configuration.xml), shifted at random by
# up to 5 % of itself and tilted a little: its middle stays within 12 of the
# middle given here.
def _tile_side(w):
    column = w / 2 - 0.1 * w - 1
    return column + math.floor(0.05 * column)


def _first_tile(w, h):
    side = _tile_side(w)
    return 0.05 * w + side / 2, HEADER_HEIGHT + 0.1 * w + side / 2


def _on_first_tile(w, h, x, y):
    """A point of the kest's page (0 to 1 across and down) on the first
    tile, whose picture fills about 90 % of it."""
    cx, cy = _first_tile(w, h)
    side = _tile_side(w) * 0.9
    return cx + (x - 0.5) * side, cy + (y - 0.5) * side


# The render viewer (application/views/modals/RenderModal.cpp, RenderView.cpp):
# a modal whose list starts under the header, its Close button the header's
# left 125 (applib/application/views/forms/Form.cpp, buildCloseButton). A kest
# never rendered shows "No render yet" (its label at 1314 / 2 + 105 - 1314 / 5
# - 10, 70 high) and under it, 40 + 20 down, the Settings button: 70 high,
# 78 % of the width, 4 % in. A render is drawn 35 down across the whole
# width; under it, 15 + 40 down, the share bar (application/views/bars/
# SocialBar.cpp): four buttons w / 4.5 across, 25 down, spread with equal
# gaps, Copy link the last; then its text and, under them, Settings again. A
# render taller than the screen scrolls; dragged past its end, the list
# settles with Settings 50 + 35 above the screen's foot.
RENDER_TOP = 35
NO_RENDER_LABEL_TOP = 1314 / 2 + 105 - 1314 / 5 - 10
VIEWER_BUTTON_HEIGHT = 70
VIEWER_BUTTON_COLOUR = 0x515560   # RenderView::BUTTON_COLOR
SHARE_BUTTON_TOP = 25


def _viewer_settings_x(w):
    return 0.04 * w + round(0.78 * w) / 2


def render_top():
    """The top of a render in the viewer, not scrolled."""
    return HEADER_HEIGHT + RENDER_TOP


def _share_button(w, index, render_height):
    """The middle of share button `index` under a render shown `render_height` high."""
    side = math.floor(w / 4.5)
    gap = math.ceil((w - 4 * side) / 5)
    bar_top = render_top() - RENDER_TOP + render_height + 15 + 40
    return 8 / 2 + index * side + gap * (index + 0.5) + side / 2, bar_top + SHARE_BUTTON_TOP + side / 2


# The choosers over the viewer (drawinglib/application/views/forms/SelectView.cpp):
# rows of round buttons, each row spread over the width with equal gaps, a
# button of a row of two AppButtonHeight + 44 across, of a row of one or
# three AppButtonHeight + 34; "Large" ones 50 larger (25 left, 30 up),
# "Medium" ones 25 (12 left, 15 up); a plain button of the third row 25
# lower; rows 50 apart; the block's middle 75 above the screen's. The
# viewer's Settings: Duplicate (Medium); Video, Image (Large); Delete on
# one's own kest.
VIEWER_SETTINGS_ROWS = [["Medium"], ["Large", "Large"], [None]]
GROWTH = {"Large": (50, 30, 25), "Medium": (25, 15, 12), None: (0, 0, 0)}


def _button_height(w):
    return 98 if w <= 640 else 125   # AppButtonHeight (applib/managers/Configuration.cpp)


def _select_buttons(w, h, rows):
    """Each button's (left, top, side), row by row."""
    base = _button_height(w)
    placed, top = [], 0
    for r, row in enumerate(rows):
        n = len(row)
        side = base + 10 * (6 - (2 if n == 2 else 3)) + 4
        gap = math.ceil((w - side * n) / (n + 1))
        line = []
        for i, size in enumerate(row):
            grow, up, left = GROWTH[size]
            drop = 25 if grow == 0 and r == 2 else 0
            line.append((i * side + gap * (i + 1) - left, top - up + drop, side + grow))
        placed.append(line)
        top += side + 50
    block_top = h / 2 - 75 - top / 2
    return [[(x, y + block_top, side) for x, y, side in line] for line in placed]


def _select_centre(rows, r, i):
    def centre(w, h):
        x, y, side = _select_buttons(w, h, rows)[r][i]
        return x + side / 2, y + side / 2
    return centre


def _select_ring(rows, r, i):
    """The button's light ring crossing the line through its middle, at its left."""
    def ring(w, h):
        x, y, side = _select_buttons(w, h, rows)[r][i]
        return Ink(x - 6, x + 12, y + side / 2, BLACK, tolerance=120)
    return ring


# The speed and columns choosers (drawinglib/application/views/forms/
# SliderView.cpp, ChooserParts.cpp): the slider 90 % of the width, 100 high,
# in the screen's middle (a press on its track moves the thumb there); the
# action button ("View") 90 high, 50 above the foot.
def _slider_last(w, h):
    return 0.95 * w - 15, h / 2


def _slider_action(w, h):
    return w / 2, h - 50 - 90 / 2


def _email_y(w, h):
    return h - LOGIN_BOX_HEIGHT + EMAIL_BOX_TOP + ACCOUNT_BOX_HEIGHT / 2


def _password_y(w, h):
    return PASSWORD_FIELD_TOP + PASSWORD_FIELD_HEIGHT / 2


CONTROLS = {
    "signin.facebook": lambda w, h: (w / 2, h - LOGIN_BOX_HEIGHT + FACEBOOK_TOP + 73 / 2),
    "signin.email": lambda w, h: (w / 2, _email_y(w, h)),
    "password.field": lambda w, h: (w / 2, _password_y(w, h)),
    "password.forgot": lambda w, h: (w / 2, FORGOT_TOP + FORGOT_HEIGHT / 2),
    "board.settings": lambda w, h: (w - SETTINGS_SIDE / 2, HEADER_HEIGHT / 2),
    "board.add": _add_centre,
    **{"editor." + name: _edit_button(n) for n, name in enumerate(EDIT_BUTTONS)},
    "editor.exit": _select_centre(MENU_ROWS, 0, 0),
    "editor.save": _select_centre(MENU_ROWS, 0, 1),
    "chooser.library": _select_centre(MEDIA_ROWS, 0, 1),
    "chooser.box": _select_centre(SKETCH_ROWS, 0, 0),
    "chooser.sketch": _select_centre(SKETCH_ROWS, 1, 1),
    "crop.ok": lambda w, h: (w - 15 - 98 / 2, FORM_HEADER_HEIGHT / 2),
    "text.go": _text_go,
    "frames.link": lambda w, h: (FRAMES_BAR_HEIGHT / 2, _frames_bar_y(h)),
    "frames.new": lambda w, h: (w - ADD_FRAME_SIDE / 2, _frames_bar_y(h)),
    # The frame slider's track at its ends: the first and the last frame.
    "frames.first": lambda w, h: (FRAMES_BAR_HEIGHT * 2.25 + 20 + 12, _frames_bar_y(h)),
    "frames.last": lambda w, h: (w - ADD_FRAME_SIDE - REMOVE_FRAME_SIDE - 12, _frames_bar_y(h)),
    # The viewer's Edit, its header's right button.
    "viewer.edit": lambda w, h: (w - 15 - 98 / 2 + 15, HEADER_HEIGHT / 2),
    # The walk-through's bar on the first new kest: 103 high from 28 above
    # the window's top (application/controllers/KestroEditorControllerTutorial.cpp).
    "editor.tutorialbar": lambda w, h: (w / 2, 20),
    "settings.logout": lambda w, h: (w / 2, h - LOG_OUT_TOP_FROM_FOOT + SETTINGS_BUTTON_HEIGHT / 2),
    "board.tile": _first_tile,
    "viewer.close": lambda w, h: (HEADER_HEIGHT / 2 + 10, HEADER_HEIGHT / 2),
    # Settings of a kest never rendered, and of a render scrolled to its end.
    "viewer.settings.first": lambda w, h: (_viewer_settings_x(w), HEADER_HEIGHT + NO_RENDER_LABEL_TOP
                                           + VIEWER_BUTTON_HEIGHT + 40 + 20 + VIEWER_BUTTON_HEIGHT / 2),
    "viewer.settings.end": lambda w, h: (_viewer_settings_x(w), h - 50 - VIEWER_BUTTON_HEIGHT / 2),
    # Copy link under a square render (the kests of the run are square, and
    # so are their GIFs and their posters of three frames in two columns).
    "viewer.copylink": lambda w, h: _share_button(w, 3, w),
    "chooser.video": _select_centre(VIEWER_SETTINGS_ROWS, 1, 0),
    "chooser.image": _select_centre(VIEWER_SETTINGS_ROWS, 1, 1),
    "slider.last": _slider_last,
    "slider.view": _slider_action,
}



# A point to start a drag from that scrolls the viewer's list (below the
# render's middle, off every button).
def viewer_drag(w, h):
    return (w / 2, h * 0.8), (w / 2, h * 0.1)


# ---- what a screen shows: probes, each true or false of a picture

class Colour:
    """The colour at one logical point, within a tolerance per channel."""

    def __init__(self, x, y, colour, tolerance=12):
        self.x, self.y, self.colour, self.tolerance = x, y, colour, tolerance

    def check(self, picture, layout):
        seen = picture.pixel(*layout.to_pixels(self.x, self.y))
        if seen is not None and colour_distance(seen, self.colour) <= self.tolerance:
            return None
        return "at (%g, %g) %s, not %06X" % (self.x, self.y, "nothing" if seen is None else "%06X" % seen,
                                             self.colour)


class Ink:
    """Something drawn (text, a cursor) on a background along a line from
    (x0, y) to (x1, y); with `blank`, nothing is."""

    def __init__(self, x0, x1, y, background, blank=False, tolerance=40):
        self.x0, self.x1, self.y, self.background = x0, x1, y, background
        self.blank, self.tolerance = blank, tolerance

    def check(self, picture, layout):
        left, y = layout.to_pixels(self.x0, self.y)
        right, _ = layout.to_pixels(self.x1, self.y)
        inked = any(colour_distance(picture.pixel(x, y) or 0, self.background) > self.tolerance
                    for x in range(left, right))
        if inked != self.blank:
            return None
        return "%s along (%g..%g, %g)" % ("something drawn" if self.blank else "nothing drawn", self.x0, self.x1,
                                         self.y)


class Some:
    """Some pixel of a colour within a box (x0, y0)..(x1, y1) (a drawing whose
    exact place on a tilted tile or in a stroke is not known); with `blank`,
    none is."""

    def __init__(self, x0, y0, x1, y1, colour, tolerance=40, blank=False):
        self.box, self.colour, self.tolerance, self.blank = (x0, y0, x1, y1), colour, tolerance, blank

    def check(self, picture, layout):
        left, top = layout.to_pixels(*self.box[:2])
        right, bottom = layout.to_pixels(*self.box[2:])
        found = any(picture.pixel(x, y) is not None and colour_distance(picture.pixel(x, y), self.colour) <= self.tolerance
                    for y in range(top, bottom, 2) for x in range(left, right, 2))
        if found != self.blank:
            return None
        return "%s %06X in (%g, %g)..(%g, %g)" % ("some" if self.blank else "no", self.colour, *self.box)


def dark_share(picture, layout, box):
    """The share of a box's pixels that are nearly black."""
    left, top = layout.to_pixels(*box[:2])
    right, bottom = layout.to_pixels(*box[2:])
    seen = [picture.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]
    return sum(1 for c in seen if c is not None and colour_distance(c, BLACK) <= 60) / max(1, len(seen))


def _signin(w, h):
    box_left = w * (1 - BUTTON_SHARE) / 2
    return [
        Colour(8, h / 2, THEME_GREEN),
        Colour(box_left + 12, h - LOGIN_BOX_HEIGHT + FACEBOOK_TOP + 10, FACEBOOK_BLUE),
        Colour(box_left + 12, _email_y(w, h), WHITE, 8),
    ]


def _password_dialog(w, h):
    return [
        Colour(w - 20, 20, THEME_GREEN),
        Colour(w * 0.05 + 12, _password_y(w, h), WHITE, 8),
        Colour(20, h - 40, BLACK, 28),   # the dimmed screen under it
    ]


# The picture the run imports (scenarios.py, IMPORTED): a checker board of
# these two colours; on the editor's page it lies over the middle.
CHECKERS = (0xF0C020, 0xD030A0)
TUTORIAL_BLUE = 0x007AFF      # the walk-through's bar (KestroEditorControllerTutorial.cpp)
FORM_BODY = 0x191919          # the crop form under its header (drawinglib/application/views/forms/CropForm.cpp)
TEXT_FORM_BODY = 0x141414     # the text editor's dimmed screen


def canvas(w, h):
    """The editor's page between its bars: under the edit bar, over the context bar."""
    return 0, EDIT_BAR_TOP + EDIT_BAR_HEIGHT + 10, w, h - FRAMES_BAR_HEIGHT - 180


def _link(on):
    # Link's icon is drawn green while it is on.
    return lambda w, h: [Some(8, h - FRAMES_BAR_HEIGHT + 10, FRAMES_BAR_HEIGHT - 8, h - 10, THEME_GREEN, 24,
                              blank=not on)]


def _viewer(w, h):
    # The header's green over the render's white corner.
    return [Colour(w / 2, 8, THEME_GREEN), Colour(6, render_top() + 6, WHITE, 16)]


SCREENS = {
    # The sign-in box over the green page: the Facebook button and the white e-mail box.
    "signin": _signin,
    # ... with its e-mail field shown: the hint "Your email" in the middle of the box.
    "signin.field": lambda w, h: _signin(w, h) + [Ink(w * 0.3, w * 0.7, _email_y(w, h), WHITE)],
    # ... the field taken: the hint gone, the text starts at the left.
    "signin.focused": lambda w, h: _signin(w, h) + [Ink(w * 0.3, w * 0.9, _email_y(w, h), WHITE, blank=True)],
    # The board: the header's green and the round Add button's green face
    # (off its plus, which runs along the axes).
    "board": lambda w, h: [
        Colour(20, HEADER_HEIGHT / 2, THEME_GREEN),
        Colour(_add_centre(w, h)[0] - 35, _add_centre(w, h)[1] - 35, THEME_GREEN, 24),
    ],
    # The editor screen: the black discs of the Menu and Selector buttons on
    # the edit bar, left of their icons.
    "editor": lambda w, h: [
        Colour(_edit_button(0)(w, h)[0] - (_button_height(w)) * 0.45, _edit_button(0)(w, h)[1], BLACK, 16),
        Colour(_edit_button(1)(w, h)[0] - (_button_height(w)) * 0.45, _edit_button(1)(w, h)[1], BLACK, 16),
    ],
    # The Menu chooser over it: the white page dimmed to black between its buttons.
    "editor.menu": lambda w, h: [Colour(w / 2, h / 2 - 100, BLACK, 28)],
    # The walk-through's blue bar over the top of the editor.
    "editor.tutorial": lambda w, h: [Colour(w / 2, 8, TUTORIAL_BLUE, 16), Colour(20, 20, TUTORIAL_BLUE, 16)],
    # ... and without it.
    "editor.untutored": lambda w, h: [Some(w / 2 - 20, 4, w / 2 + 20, 12, TUTORIAL_BLUE, 16, blank=True)],
    # The imported picture on the page: both of its colours.
    "editor.picture": lambda w, h: [Some(*canvas(w, h), c, 24) for c in CHECKERS],
    "frames.link.on": _link(True),
    "frames.link.off": _link(False),
    # The editor's choosers: the Media chooser's rings of Camera and Library,
    # the Sketch chooser's ring of Box and of the large Sketch.
    "chooser.media": lambda w, h: [_select_ring(MEDIA_ROWS, 0, 0)(w, h), _select_ring(MEDIA_ROWS, 0, 1)(w, h)],
    "chooser.sketchtools": lambda w, h: [_select_ring(SKETCH_ROWS, 0, 0)(w, h), _select_ring(SKETCH_ROWS, 1, 1)(w, h)],
    # The crop form: its green header over its dark body, the picture in it.
    "crop": lambda w, h: [Colour(w / 2, 8, THEME_GREEN), Colour(20, 150, FORM_BODY, 8),
                          Some(0, 150, w, h - 150, CHECKERS[0], 24)],
    # The text editor: its green header, its dark screen and Go's white.
    "text": lambda w, h: [Colour(w / 2, 8, THEME_GREEN), Colour(20, h / 2 - 150, TEXT_FORM_BODY, 8),
                          Colour(_text_go(w, h)[0] - 60, _text_go(w, h)[1] - 20, WHITE, 8)],
    # The board's render chooser of a kest just published: Video's green disc, Image's ring.
    "chooser.render": lambda w, h: [Colour(60, 305, THEME_GREEN, 24), Colour(30, _slider_action(w, h)[1], THEME_GREEN, 24)],
    # The board's first tile with its picture: the imported picture's colours on it.
    "board.kest": lambda w, h: [Some(*_on_first_tile(w, h, 0.1, 0.2), *_on_first_tile(w, h, 0.9, 0.8), c, 40)
                                for c in CHECKERS],
    # The viewer of a kest never rendered: its Settings button where the render would be.
    "viewer.no-render": lambda w, h: [
        Colour(w / 2, 8, THEME_GREEN),
        Colour(0.04 * w + 12, HEADER_HEIGHT + NO_RENDER_LABEL_TOP + 70 + 60 + 12,
               VIEWER_BUTTON_COLOUR, 16)],
    # A square render shown, with its share bar under it (Facebook's blue off its "f").
    "viewer.render": lambda w, h: _viewer(w, h) + [
        Colour(_share_button(w, 1, w)[0] - math.floor(w / 4.5) / 4, _share_button(w, 1, w)[1], FACEBOOK_BLUE, 28)],
    # The viewer's list scrolled to its end: its Settings button above the foot.
    "viewer.end": lambda w, h: [Colour(0.04 * w + 12, h - 50 - VIEWER_BUTTON_HEIGHT / 2, VIEWER_BUTTON_COLOUR, 16)],
    # The viewer's Settings chooser: the rings of Video and Image.
    "chooser.settings": lambda w, h: [_select_ring(VIEWER_SETTINGS_ROWS, 1, 0)(w, h),
                                      _select_ring(VIEWER_SETTINGS_ROWS, 1, 1)(w, h)],
    # A speed or columns chooser: its green action button.
    "chooser.slider": lambda w, h: [Colour(w * 0.1 + 10, _slider_action(w, h)[1], THEME_GREEN, 24)],
    # ... its thumb (white, 100 across) at the slider's far end.
    "chooser.slider.last": lambda w, h: [Colour(0.95 * w - 50, h / 2, WHITE, 16)],
    # The settings dialog over the board: "Log out" in its red.
    "settings": lambda w, h: [
        Colour(w * 0.1, h - LOG_OUT_TOP_FROM_FOOT + SETTINGS_BUTTON_HEIGHT / 2, LOG_OUT_RED, 16),
    ],
    # "Account Exists": the password box and "Forgot Password?" under the green header.
    "account-exists": lambda w, h: _password_dialog(w, h) + [
        Colour(w * 0.05 + 12, FORGOT_TOP + FORGOT_HEIGHT / 2, WHITE, 8)],
    # "New Password": the password box alone (nothing where "Forgot Password?" would be).
    "new-password": lambda w, h: _password_dialog(w, h) + [
        Colour(w * 0.05 + 12, FORGOT_TOP + FORGOT_HEIGHT / 2, BLACK, 40)],
    # A password dialog's field shown (its hint "Password"), then taken (the hint gone).
    "password.field": lambda w, h: [Ink(w * 0.3, w * 0.7, _password_y(w, h), WHITE)],
    "password.focused": lambda w, h: [Ink(w * 0.6, w * 0.9, _password_y(w, h), WHITE, blank=True)],
}


class Layout:
    """The app's logical units on a window of `width` x `height` pixels."""

    def __init__(self, width, height):
        self.width, self.height, self.scale = logical_size(width, height)

    def to_pixels(self, x, y):
        """A logical place as a pixel of the window."""
        return int(round(x * self.scale)), int(round(y * self.scale))

    def place(self, control):
        if control not in CONTROLS:
            raise KeyError("no control %r in the layout table (tests/e2e/layout.py)" % control)
        return CONTROLS[control](self.width, self.height)

    def probes(self, *screens):
        found = []
        for screen in screens:
            if screen not in SCREENS:
                raise KeyError("no screen %r in the layout table (tests/e2e/layout.py)" % screen)
            found += SCREENS[screen](self.width, self.height)
        return found
