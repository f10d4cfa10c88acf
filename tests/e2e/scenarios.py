"""The end-to-end scenarios: what a user does, step by step, and what the
server holds afterwards. See README.md here for how to add a step."""

import json
import os
import re
import struct
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid

from harness import STEP_TIMEOUT, StepFailed, wait_until
from layout import DISC_CENTRES, DISC_RADIUS, FRAME_COLOURS, PAGE, render_middle, viewer_drag
from screen import Picture, colour_distance
from steps import scenario

ADDRESS = "newcomer@example.org"
PASSWORD = "kestro-e2e-pass"
RESET_LINK = re.compile(r"^kestro://reset/([A-Za-z0-9_-]{20,})$")


# ---- helpers shared by the steps

def expect(condition, message):
    if not condition:
        raise StepFailed(message)


def enter_text(run, control, field, focused, text, what):
    """Taps a native text field once it shows (`field`: a screen of the layout
    table), waits for it to take the input (`focused`), and types `text`."""
    app = run.app
    app.wait_screen(what + " with its field shown", *field)
    app.tap(control)
    app.wait_screen(what + " with its field taken", *focused)
    app.type(text)


def user(run):
    rows = run.server.query("SELECT * FROM users WHERE email = ?", ADDRESS)
    expect(len(rows) == 1, "the server holds %d accounts for %s, not one" % (len(rows), ADDRESS))
    return rows[0]


def sessions(run):
    return run.server.query("SELECT * FROM tokens WHERE user_id = ?", user(run)["id"])


def wait_sessions(run, count, why):
    # The answer reaches the app after the row is written; a sign-out's row
    # goes while the app already shows the sign-in box.
    wait_until("%d session row(s) on the server %s" % (count, why), lambda: len(sessions(run)) == count)


def reset_links(run):
    links = []
    for line in run.server.outbox():
        expect(len(line) == 3, "outbox.txt holds a line that is not <time> <address> <link>: %r" % (line,))
        if line[1] == ADDRESS:
            match = RESET_LINK.match(line[2])
            expect(match, "outbox.txt holds %r for %s, not a kestro://reset/<token> link" % (line[2], ADDRESS))
            links.append(line[2])
    return links


# ---- the server's REST API, as the app speaks it (for the set-up and the checks)

class Api:
    """Requests to the run's server with a session of their own."""

    def __init__(self, run):
        self.url = run.server.url
        self.origin = self.url[:-len("/api")] if self.url.endswith("/api") else self.url
        self.token = None

    def call(self, method, path, form=None, files=None):
        headers = {}
        body = None
        if files is not None:
            boundary = uuid.uuid4().hex
            parts = []
            for name, (filename, data) in files.items():
                parts.append(b"--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                             b"Content-Type: application/octet-stream\r\n\r\n" % (boundary.encode(), name.encode(),
                                                                                   filename.encode()) + data + b"\r\n")
            body = b"".join(parts) + b"--%s--\r\n" % boundary.encode()
            headers["Content-Type"] = "multipart/form-data; boundary=" + boundary
        elif form is not None:
            body = urllib.parse.urlencode(form).encode()
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        if self.token:
            headers["X-AUTH-TOKEN"] = self.token
        address = path if path.startswith("http") else self.url + path
        request = urllib.request.Request(address, data=body, method=method, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=STEP_TIMEOUT) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def json(self, method, path, form=None, files=None):
        status, body = self.call(method, path, form, files)
        expect(status == 200, "%s %s answered %d: %s" % (method, path, status, body[:200]))
        return json.loads(body) if body else {}


def gif_frames(data):
    """The width, height and frame count of a GIF, read block by block."""
    expect(data[:6] in (b"GIF87a", b"GIF89a"), "not a GIF: %r" % data[:6])
    width, height, flags = struct.unpack_from("<HHB", data, 6)
    at = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)

    def skip_blocks(at):
        while data[at]:
            at += data[at] + 1
        return at + 1

    frames = 0
    while at < len(data) and data[at] != 0x3B:
        if data[at] == 0x2C:
            frames += 1
            local = data[at + 9]
            at += 10 + (3 << ((local & 7) + 1) if local & 0x80 else 0)
            at = skip_blocks(at + 1)
        elif data[at] == 0x21:
            at = skip_blocks(at + 2)
        else:
            raise StepFailed("the GIF has a block of kind %02x at %d" % (data[at], at))
    return width, height, frames


def png_size(data):
    expect(data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG")
    return struct.unpack_from(">II", data, 16)


# ---- the run's kest: three frames of a disc that moves and changes colour

GROUND = (60, 540, 500, 520)


def kest_frame_picture(index):
    """Frame `index`'s picture as the app would send it: the page drawn at
    scale 1 (a PNG: the server takes JPEG, PNG or GIF)."""
    colour = FRAME_COLOURS[index].to_bytes(3, "big")
    white, black = b"\xff\xff\xff", b"\x00\x00\x00"
    cx, cy = DISC_CENTRES[index], PAGE // 2
    rows = []
    for y in range(PAGE):
        row = bytearray(white * PAGE)
        dy = y - cy
        if abs(dy) < DISC_RADIUS:
            half = int((DISC_RADIUS * DISC_RADIUS - dy * dy) ** 0.5)
            row[(cx - half) * 3:(cx + half) * 3] = colour * (2 * half)
        if GROUND[2] <= y < GROUND[3]:
            row[GROUND[0] * 3:GROUND[1] * 3] = black * (GROUND[1] - GROUND[0])
        rows.append(bytes(row))
    return Picture(PAGE, PAGE, rows).png()


def kest_frame_content(index):
    """Frame `index`'s stored form: the shell, the page and on its canvas the disc and the ground."""
    def group(name, width, height, background, alpha, children, clip="false"):
        return {"Group": {"id": name, "width": str(width), "height": str(height), "left": "0", "top": "0",
                          "groupBackgroundColor": background, "groupBackgroundAlpha": alpha, "visible": "true",
                          "clip": clip, "resizeChildren": "true", "children": children}}

    def shape(kind, name, left, top, width, height, fill):
        return {kind: {"id": name, "width": str(width), "height": str(height), "left": str(left), "top": str(top),
                       "angle": "0", "visible": "true", "color": "0x000000", "thickness": "0", "alpha": "1",
                       "backgroundColor": fill, "backgroundAlpha": "1"}}

    disc = shape("Circle", "Circle1", DISC_CENTRES[index] - DISC_RADIUS, PAGE // 2 - DISC_RADIUS, 2 * DISC_RADIUS,
                 2 * DISC_RADIUS, "0x%06X" % FRAME_COLOURS[index])
    ground = shape("Rectangle", "Rectangle1", GROUND[0], GROUND[2], GROUND[1] - GROUND[0], GROUND[3] - GROUND[2],
                   "0x000000")
    canvas = group("Canvas", PAGE, PAGE, "0xFFFFFF", "0", [disc, ground])
    base = group("Base", PAGE, PAGE, "0xFFFFFF", "1", [canvas])
    shell = group("Shell", 750, 962.5, "0xf0f0f0", "1", [base], clip="true")
    return json.dumps(shell, separators=(",", ":"))


def kest_files(run, kest_id):
    """The kest's frame pictures on the server, by position: their bytes."""
    found = {}
    for row in run.server.query("SELECT position, file FROM frame_images WHERE story_id = ?", kest_id):
        path = os.path.join(run.server.data, "files", "frames", row["file"])
        expect(os.path.exists(path), "the picture of frame %d is listed but not stored" % row["position"])
        with open(path, "rb") as f:
            found[row["position"]] = f.read()
    return found


def newest_render(run, kest_id, kind):
    rows = run.server.query("SELECT * FROM renders WHERE story_id = ? AND render_type = ? ORDER BY created_at DESC, "
                            "rowid DESC LIMIT 1", kest_id, kind)
    return rows[0] if rows else None


def render_file(run, row):
    name = row["uid"] + (".png" if row["render_type"] == "poster" else ".gif")
    path = os.path.join(run.server.data, "files", "renders", name)
    return path if os.path.exists(path) else None


def wait_render_made(run, kest_id, kind, since_count):
    """The kest's next render of this kind, made (status 3, its file written)."""
    def made():
        rows = run.server.query("SELECT * FROM renders WHERE story_id = ? AND render_type = ?", kest_id, kind)
        if len(rows) <= since_count:
            return None
        row = newest_render(run, kest_id, kind)
        return row if row["status"] == 3 and render_file(run, row) else None
    return wait_until("the %s render to be made on the server" % kind, made, timeout=2 * STEP_TIMEOUT)


def renders_of(run, kest_id, kind):
    return len(run.server.query("SELECT uid FROM renders WHERE story_id = ? AND render_type = ?", kest_id, kind))


def watch_frames(run, point, seconds=4.0):
    """The frame colours seen at a logical point of the window while a render
    plays, in the order first seen."""
    seen = []
    deadline = time.monotonic() + seconds * max(1.0, STEP_TIMEOUT / 30)
    px = run.app.layout.to_pixels(*point)
    while time.monotonic() < deadline and len(seen) < len(FRAME_COLOURS):
        colour = run.app.picture().pixel(*px)
        for index, frame in enumerate(FRAME_COLOURS):
            if colour is not None and colour_distance(colour, frame) <= 40 and index not in seen:
                seen.append(index)
    return seen


# ---- the main run: from sign-up to a shared render and back

MAIN = scenario("main", "sign up, the board, sign out, a reset link, sign in again")


@MAIN.step("the welcome screen")
def welcome(run):
    app = run.app
    app.start()
    # A fresh home folder holds no session: the sign-in box.
    app.log.wait(r"Need authentication\.")
    picture = app.wait_screen("the welcome screen", "signin.field")
    run.screenshot("welcome", picture, docs="welcome")


@MAIN.step("sign up with a new address")
def sign_up(run):
    app = run.app
    enter_text(run, "signin.email", ["signin.field"], ["signin", "signin.focused"], ADDRESS, "the sign-in box")
    run.screenshot("signin-box", app.wait_screen("the typed address", "signin"), docs="signin-box")
    mark = app.log.mark()
    app.key("Return")
    app.log.wait(r"signed in as ", since=mark)
    run.screenshot("board", app.wait_screen("the board", "board"), docs="board")

    account = user(run)
    # An empty password signs up without one; the link to set it is in the outbox.
    expect(account["password_hash"] == b"", "the new account has a password already")
    expect(account["sign_in_count"] == 1, "the new account counts %d sign-ins" % account["sign_in_count"])
    wait_sessions(run, 1, "after the sign-up")
    links = reset_links(run)
    expect(len(links) == 1, "outbox.txt holds %d links for %s after the sign-up, not one" % (len(links), ADDRESS))
    run.state["reset link"] = links[0]


@MAIN.step("the editor screen from Add")
def editor_screen(run):
    """Add on the board opens a new kest on the editor screen with its bars;
    this first new kest starts the walk-through: a tap on its bar ends it
    before it has changed anything, and once its first tip (5 s) is gone,
    Menu, then Exit, leaves the untouched kest at once, back to the board."""
    app = run.app
    app.tap("board.add")
    run.screenshot("editor", app.wait_screen("the editor screen", "editor"), docs="editor")
    app.tap("editor.tutorialbar")
    time.sleep(5.5)
    app.tap("editor.menu")
    run.screenshot("editor-menu", app.wait_screen("the Menu chooser", "editor.menu"))
    app.tap("editor.exit")
    app.wait_screen("the board after leaving the editor", "board")


@MAIN.step("the tutorial", needs="the editor screen with its bars (the tutorial runs on it)")
def tutorial(run):
    """Add on the board opens the first new kest, which runs the scripted
    tutorial: follow it to its end (its save publishes a kest of four frames)."""


@MAIN.step("a new kest over three frames", needs="the editor screen with its bars, the property editing and the crop form")
def new_kest(run):
    """Add a kest: a stroke, a rectangle, a text and an imported picture (the
    file dialog), over three frames with Link on."""


@MAIN.step("save and publish", needs="the save and the frame uploader")
def save_and_publish(run):
    """Save: the editor closes on the board; wait for the last frame picture
    on the server. Check the kest's frames read back equal to what the app
    holds, every frame picture and asset present."""


@MAIN.step("sign out from the board")
def sign_out(run):
    app = run.app
    app.tap("board.settings")
    picture = app.wait_screen("the settings dialog", "settings")
    if "settings" not in run.state:
        run.state["settings"] = run.screenshot("settings", picture, docs="settings")
    mark = app.log.mark()
    app.tap("settings.logout")
    app.log.wait(r"signed out from Kestro", since=mark)
    app.wait_screen("the sign-in box after signing out", "signin.field")
    wait_sessions(run, 0, "after signing out")


@MAIN.step("the reset link from the outbox")
def reset_link(run):
    app = run.app
    link = run.state["reset link"]
    mark = app.log.mark()
    # The address handed to the app, as a click on the mailed link would.
    app.second_start(link)
    app.log.wait(r"A later start handed over", since=mark)
    app.log.wait(r"signed in as ", since=mark)
    picture = app.wait_screen("the New Password dialog", "new-password", "password.field")
    run.screenshot("new-password", picture, docs="new-password")
    enter_text(run, "password.field", ["new-password", "password.field"], ["new-password", "password.focused"],
               PASSWORD, "the New Password dialog")
    app.key("Return")
    app.log.wait(r"PUT:\S+/users/%d$" % user(run)["id"], since=mark)
    # The dialog closes once the password is stored; the board stays.
    run.screenshot("board-after-reset", app.wait_screen("the board after the new password", "board"))
    expect(user(run)["password_hash"] != b"", "the password set in New Password is not stored")
    wait_sessions(run, 1, "after the reset link signed in")
    expect(not run.server.query("SELECT * FROM resets"), "the used reset link is still held")


# Until the editor saves a kest, the run's kest is made through the server's
# REST API here, as the save would make it (the kest, its frames' stored form,
# a picture per frame). It signs in with the password that the reset link
# set, so it comes after that; the board shows a kest made elsewhere once it
# loads again, at the next sign-in, so the steps of the board and the viewer
# follow that sign-in. Once the editor's save publishes the kest (and the
# board reloads with it), this step goes and those steps move back after
# "save and publish".
@MAIN.step("set-up: a kest made through the REST API (until the editor saves one)")
def kest_through_rest(run):
    api = Api(run)
    signed = api.json("POST", "/users/authenticate", {"strategy": "email", "email": ADDRESS, "password": PASSWORD,
                                                      "device": "linux", "token": ""})
    api.token = signed["authentication_token"]
    run.state["set-up sign-ins"] = run.state.get("set-up sign-ins", 0) + 1
    kest = api.json("POST", "/stories", {"story[width]": PAGE, "story[height]": PAGE})
    contents = [kest_frame_content(i) for i in range(len(FRAME_COLOURS))]
    # Numbered from 10000, as the app numbers them.
    api.json("PUT", "/stories/%d" % kest["id"], {"story[frames][%d]" % (10000 + i): c for i, c in enumerate(contents)})
    pictures = [kest_frame_picture(i) for i in range(len(FRAME_COLOURS))]
    for position, picture in enumerate(pictures, 1):
        api.json("PUT", "/stories/%d/frames/%d" % (kest["id"], position), files={"frame[image]": ("frame.png", picture)})
    api.json("GET", "/users/sign_out")
    run.state["kest"] = {"id": kest["id"], "contents": contents, "pictures": pictures}
    run.note("kest %d made through the REST API" % kest["id"])


MAIN.reuse(MAIN, "sign out from the board")


@MAIN.step("sign in with the new password")
def sign_in_with_password(run):
    app = run.app
    enter_text(run, "signin.email", ["signin.field"], ["signin", "signin.focused"], ADDRESS, "the sign-in box")
    mark = app.log.mark()
    app.key("Return")
    # A known address: the server refuses the empty password, the app asks for it.
    app.log.wait(r"authenticate answered 401", since=mark)
    picture = app.wait_screen("the Account Exists dialog", "account-exists", "password.field")
    run.screenshot("account-exists", picture)
    enter_text(run, "password.field", ["account-exists", "password.field"], ["account-exists", "password.focused"],
               PASSWORD, "the Account Exists dialog")
    picture = app.wait_screen("the typed password", "account-exists")
    run.screenshot("account-exists-typed", picture, docs="account-exists")
    mark = app.log.mark()
    app.key("Return")
    app.log.wait(r"signed in as ", since=mark)
    run.screenshot("board-again", app.wait_screen("the board again", "board"))
    wait_sessions(run, 1, "after signing in with the password")


@MAIN.step("the board shows the kest")
def board_shows_kest(run):
    app = run.app
    kest = run.state["kest"]
    # The tile takes taps once its picture is in: frame 1's disc in its middle.
    picture = app.wait_screen("the kest's tile with its picture", "board", "board.kest")
    run.screenshot("board-kest", picture, docs="board-kests")
    stored = kest_files(run, kest["id"])
    expect(sorted(stored) == [1, 2, 3], "the server holds pictures of frames %s, not 1, 2, 3" % sorted(stored))


@MAIN.step("a GIF render played in the viewer")
def gif_render(run):
    app = run.app
    kest = run.state["kest"]
    before = renders_of(run, kest["id"], "gif")
    app.tap("board.tile")
    run.screenshot("viewer-no-render", app.wait_screen("the viewer of a kest never rendered", "viewer.no-render"))
    app.tap("viewer.settings.first")
    run.screenshot("render-settings", app.wait_screen("the viewer's Settings", "chooser.settings"),
                   docs="render-settings")
    app.tap("chooser.video")
    run.screenshot("render-speed", app.wait_screen("the speed chooser", "chooser.slider"))
    mark = app.log.mark()
    app.tap("slider.view")
    app.log.wait(r"POST:\S+/stories/%d/renders" % kest["id"], since=mark)
    row = wait_render_made(run, kest["id"], "gif", before)
    # It plays: it never stands still, so the picture is not waited on to settle.
    picture = app.wait_screen("the GIF in the viewer", "viewer.render", timeout=2 * STEP_TIMEOUT, still=1.0)
    seen = watch_frames(run, render_middle(app.layout.width))
    expect(len(seen) >= 2, "the viewer showed frame(s) %s of the GIF only, in 4 s: it does not play" % seen)
    run.screenshot("render-playing", picture, docs="render-playing")
    with open(render_file(run, row), "rb") as f:
        width, height, frames = gif_frames(f.read())
    expect(frames == len(FRAME_COLOURS), "the GIF has %d frames, not %d" % (frames, len(FRAME_COLOURS)))
    expect((width, height) == (PAGE, PAGE), "the GIF is %dx%d, not the page's %dx%d" % (width, height, PAGE, PAGE))
    run.state["gif"] = row["uid"]


@MAIN.step("a poster re-render")
def poster_render(run):
    app = run.app
    kest = run.state["kest"]
    before = renders_of(run, kest["id"], "poster")
    # Settings lies under the share bar: scrolled to the end, it is above the foot.
    app.drag(*viewer_drag(app.layout.width, app.layout.height))
    app.wait_screen("the viewer scrolled to its end", "viewer.end", still=1.0)
    # The GIF plays on under the choosers' dim backdrop: their pictures never
    # stand still, so their probes (full colours, reached once faded in) are
    # what is waited for.
    app.tap("viewer.settings.end")
    app.wait_screen("the viewer's Settings", "chooser.settings", still=1.0)
    app.tap("chooser.image")
    app.wait_screen("the columns chooser", "chooser.slider", still=1.0)
    # Two columns: a press at the slider's far end.
    app.tap("slider.last")
    run.screenshot("render-columns", app.wait_screen("two columns chosen", "chooser.slider", "chooser.slider.last",
                                                     still=1.0))
    app.tap("slider.view")
    row = wait_render_made(run, kest["id"], "poster", before)
    run.screenshot("render-poster", app.wait_screen("the poster in the viewer", "viewer.render",
                                                    timeout=2 * STEP_TIMEOUT))
    expect(row["num_columns"] == 2, "the poster was asked for in %s columns, not 2" % row["num_columns"])
    with open(render_file(run, row), "rb") as f:
        size = png_size(f.read())
    # Three frames of the page's size, two to a row.
    expect(size == (2 * PAGE, 2 * PAGE), "the poster is %dx%d, not %dx%d" % (size + (2 * PAGE, 2 * PAGE)))
    run.state["poster"] = row["uid"]


@MAIN.step("copy the link")
def copy_link(run):
    app = run.app
    api = Api(run)
    app.tap("viewer.copylink")
    link = wait_until("the render's link on the clipboard", lambda: (app.clipboard() or "").strip())
    uid = run.state["poster"]
    expect(link == api.origin + "/r/" + uid, "the clipboard holds %r, not the poster's page %s/r/%s"
           % (link, api.origin, uid))
    status, page = api.call("GET", link)
    expect(status == 200, "the render's page answered %d" % status)
    found = re.search(rb'<img src="([^"]+)"', page)
    expect(found, "the render's page shows no picture")
    status, shown = api.call("GET", found.group(1).decode())
    with open(render_file(run, newest_render(run, run.state["kest"]["id"], "poster")), "rb") as f:
        expect(status == 200 and shown == f.read(), "the render's page shows another picture than the poster")
    app.tap("viewer.close")
    app.wait_screen("the board again", "board", "board.kest")


@MAIN.step("reopen the kest", needs="the board with its tiles and the editor screen")
def reopen_kest(run):
    """Tap the kest's tile, Edit: the editor opens it with its three frames as saved."""


@MAIN.step("the server's data")
def server_data(run):
    account = user(run)
    expect(len(run.server.query("SELECT * FROM users")) == 1, "the server holds other accounts too")
    expect(account["password_hash"] and len(account["salt"]) == 16, "the account's password is not stored hashed")
    # The set-up's own sign-in counts too while it stands in for the editor.
    signs = 3 + run.state.get("set-up sign-ins", 0)
    expect(account["sign_in_count"] == signs, "the account counts %d sign-ins, not %d (sign-up, reset link, password%s)"
           % (account["sign_in_count"], signs, ", set-up" if signs > 3 else ""))
    expect(account["username"] == ADDRESS.split("@")[0], "the account's username is %r" % account["username"])
    rows = sessions(run)
    expect(len(rows) == 1, "%d sessions are open, not the last sign-in's alone" % len(rows))
    expect(not run.server.query("SELECT * FROM resets"), "a reset link is still held")
    links = reset_links(run)
    expect(links == [run.state["reset link"]], "outbox.txt holds %s, not the sign-up's link alone" % links)
    # The server's files are its owner's alone.
    for name in ("kestro.sqlite", "outbox.txt"):
        mode = os.stat(os.path.join(run.server.data, name)).st_mode & 0o777
        expect(mode & 0o077 == 0, "%s is readable by others (mode %o)" % (name, mode))


# ---- fault runs: each a run of its own, starting as the main run does
#
# Each saves the kest of "a new kest over three frames" with the editor's Save
# ("editor.save" and the screen "editor" in layout.py, which come with the
# editor screen) and puts a fault in the middle of it, by the app's own log:
# the server stopped (run.server.stop_when), a frame picture answered 500
# (kestro-server --fail-frame-upload), the app killed (run.app.kill_when).
# The console echo of the app's log carries no level: a WARN is known by its
# message.

EDITOR = "the editor screen with its bars"
STORY_UPDATE = r"PUT:\S+/api/stories/(\d+)$"
FRAME_UPLOAD = r"PUT:\S+/api/stories/(\d+)/frames/%d$"


def fault_run(name, summary, server_options=()):
    made = scenario(name, summary, needs=EDITOR, server_options=server_options)
    made.reuse(MAIN, "the welcome screen", "sign up with a new address", "a new kest over three frames")
    return made


def newest_kest(run):
    rows = run.server.query("SELECT * FROM stories WHERE creator_id = ? ORDER BY id DESC LIMIT 1", user(run)["id"])
    expect(rows, "the server holds no kest of %s" % ADDRESS)
    return rows[0]


def check_stored_form(run, kest_id, frames=3):
    """The kest's stored form is whole: every frame there, in order, each
    JSON, and every asset it lists stored."""
    rows = run.server.query("SELECT position, content FROM frames WHERE story_id = ? ORDER BY position", kest_id)
    expect([r["position"] for r in rows] == list(range(1, frames + 1)),
           "kest %d holds frames %s, not 1 to %d" % (kest_id, [r["position"] for r in rows], frames))
    for row in rows:
        try:
            json.loads(row["content"])
        except ValueError:
            raise StepFailed("frame %d of kest %d is not JSON" % (row["position"], kest_id))
    story = run.server.query("SELECT assets FROM stories WHERE id = ?", kest_id)[0]
    for uid in json.loads(story["assets"] or "[]"):
        asset = run.server.query("SELECT file FROM assets WHERE uid = ?", uid)
        expect(asset and os.path.exists(os.path.join(run.server.data, "files", "assets", asset[0]["file"])),
               "asset %s of kest %d is listed but not stored" % (uid, kest_id))
    return rows


def save(run):
    """Taps the editor's Save; gives the app log's mark from before it."""
    mark = run.app.log.mark()
    run.app.tap("editor.save")
    return mark


FAULT_SAVE_OFFLINE = fault_run(
    "server-stopped-during-save", "the server stops while a kest is saved; saving again once it is back")


@FAULT_SAVE_OFFLINE.step("save while the server is stopped", needs=EDITOR)
def save_offline(run):
    app = run.app
    # Stopped the moment the save sends the kest's frames.
    stopped = run.server.stop_when(app.log, STORY_UPDATE)
    mark = save(run)
    wait_until("the server to stop in the middle of the save", stopped.is_set)
    app.log.wait(r"Save stopped: ", since=mark)
    # The editor stays open with its alert, the kest in it.
    run.screenshot("save-failed", app.wait_screen("the editor with the save's alert", "editor"))
    expect(not app.log.find(r"EditorPublish|Upload frames complete\.", since=mark),
           "the save went on as published with the server stopped")
    run.server.restart()
    mark = save(run)
    app.log.wait(r"Upload frames complete\.", since=mark, timeout=2 * STEP_TIMEOUT)
    app.wait_screen("the board after the save", "board")
    kest = newest_kest(run)
    check_stored_form(run, kest["id"])
    stored = kest_files(run, kest["id"])
    expect(sorted(stored) == [1, 2, 3], "after saving again the server holds pictures of frames %s" % sorted(stored))


FAULT_FRAME_500 = fault_run(
    "frame-upload-answered-500", "one frame picture upload is answered 500; the later ones still arrive",
    server_options=("--fail-frame-upload", "2"))


@FAULT_FRAME_500.step("save with one upload answered 500", needs=EDITOR)
def save_with_500(run):
    app = run.app
    mark = save(run)
    # The first frame's picture arrives, the kest is published; the second is answered 500.
    run.server.log.wait(r"answering 500 to frame picture upload 2 ")
    warn = app.log.wait(r"the picture of frame 2 of kest (\d+) was not saved", since=mark)
    app.log.wait(r"Upload frames complete\.", since=mark, timeout=2 * STEP_TIMEOUT)
    app.wait_screen("the board after the save", "board")
    kest = newest_kest(run)
    expect(int(warn.group(1)) == kest["id"], "the WARN names kest %s, not the saved kest %d" % (warn.group(1), kest["id"]))
    check_stored_form(run, kest["id"])
    stored = kest_files(run, kest["id"])
    expect(sorted(stored) == [1, 3], "the server holds pictures of frames %s, not 1 and 3 (2 answered 500)"
           % sorted(stored))


FAULT_KILLED = fault_run(
    "app-killed-while-uploading", "the app is killed while its uploader still sends; the stored kest is whole")


@FAULT_KILLED.step("kill the app while frames are sent", needs=EDITOR)
def killed_while_uploading(run):
    app = run.app
    # Killed as the second frame's picture goes: the kest is published, its
    # later pictures still on their way.
    killed = app.kill_when(FRAME_UPLOAD % 2)
    save(run)
    wait_until("the app to be killed while it uploads", killed.is_set)
    expect(not app.alive(), "the app still runs")
    kest = newest_kest(run)
    check_stored_form(run, kest["id"])
    stored = kest_files(run, kest["id"])
    expect(1 in stored, "the first frame's picture, sent before the kest was published, is not stored")
