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
# 40 down; button n (Menu first) AppButtonHeight across, at n * side + gap *
# (n + 1) with the gap ceil((width - 5 * side) / 6), centred on the bar's height.
EDIT_BAR_TOP = 40
EDIT_BAR_HEIGHT = 94 + 50


def _edit_button(n):
    def centre(w, h):
        side = _add_side(w) - 50
        gap = math.ceil((w - 5 * side) / 6)
        return n * side + gap * (n + 1) + side / 2, EDIT_BAR_TOP + EDIT_BAR_HEIGHT / 2
    return centre


# The editor's Menu chooser (drawinglib/application/views/forms/SelectView.cpp):
# one row of two buttons, "Exit" then "Save", AppButtonHeight + 44 across,
# spread with equal gaps; the row's middle lies 100 above the screen's.
def _menu_exit(w, h):
    side = _add_side(w) - 50 + 44
    gap = math.ceil((w - 2 * side) / 3)
    return gap + side / 2, h / 2 - 100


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


def _render_top():
    return HEADER_HEIGHT + RENDER_TOP


def _share_button(w, index, render_height):
    """The middle of share button `index` under a render shown `render_height` high."""
    side = math.floor(w / 4.5)
    gap = math.ceil((w - 4 * side) / 5)
    bar_top = _render_top() - RENDER_TOP + render_height + 15 + 40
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
    "editor.menu": _edit_button(0),
    "editor.selector": _edit_button(1),
    "editor.exit": _menu_exit,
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

def render_middle(w):
    """The middle of a square render in the viewer, not scrolled."""
    return w / 2, _render_top() + w / 2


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


# The pictures of the run's kest (scenarios.py, kest_frame_picture): on white,
# a disc of its frame's colour that moves to the right, always over the
# page's middle.
FRAME_COLOURS = (0xE8731C, 0x2A7BD4, 0x3DAA4A)
PAGE = 600
DISC_RADIUS = 130
DISC_CENTRES = (220, 300, 380)


def _viewer(w, h):
    # The header's green over the render's white corner.
    return [Colour(w / 2, 8, THEME_GREEN), Colour(6, _render_top() + 6, WHITE, 16)]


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
        Colour(_edit_button(0)(w, h)[0] - (_add_side(w) - 50) * 0.45, _edit_button(0)(w, h)[1], BLACK, 16),
        Colour(_edit_button(1)(w, h)[0] - (_add_side(w) - 50) * 0.45, _edit_button(1)(w, h)[1], BLACK, 16),
    ],
    # The Menu chooser over it: the white page dimmed to black between its buttons.
    "editor.menu": lambda w, h: [Colour(w / 2, h / 2 - 100, BLACK, 28)],
    # The board's first tile with its picture: frame 1's disc in its middle.
    "board.kest": lambda w, h: [Colour(*_on_first_tile(w, h, DISC_CENTRES[0] / PAGE, 0.5), FRAME_COLOURS[0], 48)],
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
