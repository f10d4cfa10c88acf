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
    "settings.logout": lambda w, h: (w / 2, h - LOG_OUT_TOP_FROM_FOOT + SETTINGS_BUTTON_HEIGHT / 2),
}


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
