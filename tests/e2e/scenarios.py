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
from layout import BLACK, CHECKERS, Some, dark_share, render_top, viewer_drag
from screen import Picture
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


# ---- the run's kest, drawn in the editor: a picture imported from a file,
# a text, a rectangle on every frame (Link) and a scribble on the last only

# The picture the file dialog is given: a checker board of two colours
# (CHECKERS in layout.py), so the tile, the renders and the editor are told
# apart from the walk-through's kest on the screen's pictures.
IMPORTED_SIZE = (300, 200)
TEXT = "Hello kest"


def imported_picture():
    width, height = IMPORTED_SIZE
    squares = [c.to_bytes(3, "big") for c in CHECKERS]
    rows = [b"".join(squares[(x // 50 + y // 50) % 2] for x in range(width)) for y in range(height)]
    return Picture(width, height, rows).png()


# Where the run draws on the page (logical units of a window up to 640
# wide; the page's white lies between the edit bar and the context bar): the
# rectangle above the picture, the scribble under it, a dense zigzag that
# leaves a patch of ink in the middle (SCRIBBLE_INK) on the last frame alone.
RECTANGLE = ((70, 180), (470, 270))
SCRIBBLE = (110, 300, 600, 680)
SCRIBBLE_INK = (170, 610, 240, 670)


def rectangle_drawn():
    """The rectangle's upper edge inked."""
    (x0, y0), (x1, y1) = RECTANGLE
    return Some(x0 + 30, y0 - 4, x1 - 30, y0 + 4, BLACK, 60)


def scribble_points():
    left, right, top, bottom = SCRIBBLE
    points = []
    for i, y in enumerate(range(top, bottom + 1, 4)):
        start, end = (left, right) if i % 2 == 0 else (right, left)
        points += [(start + (end - start) * k / 8, y + 4 * k / 8) for k in range(9)]
    return points


def jpeg_size(data):
    """The width and height in a JPEG's frame header."""
    expect(data[:2] == b"\xff\xd8", "not a JPEG")
    at = 2
    while at + 9 < len(data):
        expect(data[at] == 0xFF, "a JPEG marker is missing at %d" % at)
        marker, length = data[at + 1], struct.unpack_from(">H", data, at + 2)[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack_from(">HH", data, at + 5)
            return width, height
        at += 2 + length
    raise StepFailed("the JPEG has no frame header")


def kinds(content):
    """The kinds of component in a frame's stored form, in order."""
    return re.findall(r'\{"(\w+)":\{', content)


def stored_frames(run, kest_id):
    return run.server.query("SELECT position, content FROM frames WHERE story_id = ? ORDER BY position", kest_id)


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


def watch_ink(run, box, seconds=4.0):
    """Whether a box of the window was seen both inked and blank while a
    render plays (a drawing on one frame of the kest alone comes and goes)."""
    seen = set()
    deadline = time.monotonic() + seconds * max(1.0, STEP_TIMEOUT / 30)
    while time.monotonic() < deadline and len(seen) < 2:
        share = dark_share(run.app.picture(), run.app.layout, box)
        if share > 0.3:
            seen.add("inked")
        elif share < 0.02:
            seen.add("blank")
    return seen


def page_offset(content):
    """Where the editor showed the page (its Base group) on the screen, from a frame's stored form."""
    base = json.loads(content)["Group"]["children"][0]["Group"]
    expect(base["id"] == "Base", "the frame's shell holds %s, not the page" % base["id"])
    return float(base["left"]), float(base["top"])


# ---- the main run: from sign-up to a shared render and back

MAIN = scenario("main", "sign up, the walk-through, a kest drawn, saved, rendered and shared, sign out, "
                        "a reset link, sign in again, the kest reopened")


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


@MAIN.step("the tutorial")
def tutorial(run):
    """Add on the board opens the account's first new kest, which runs the
    walk-through: it draws and animates a figure by itself, then saves and
    publishes it (four frames, the arm turned to -50, -75, -100 and -75) and
    the board asks for a render of it."""
    app = run.app
    mark = app.log.mark()
    app.tap("board.add")
    # Its bar comes at once; the editor under it takes no input meanwhile.
    picture = app.wait_screen("the walk-through's bar over the editor", "editor.tutorial", still=1.0)
    run.screenshot("tutorial", picture, docs="tutorial")
    app.log.wait(r"POST:\S+/api/stories$", since=mark, timeout=3 * STEP_TIMEOUT)
    app.log.wait(r"Upload frames complete\.", since=mark, timeout=2 * STEP_TIMEOUT)
    picture = app.wait_screen("the render chooser of the published kest", "chooser.render")
    run.screenshot("publish-chooser", picture, docs="publish-chooser")
    kest = newest_kest(run)
    rows = stored_frames(run, kest["id"])
    expect(len(rows) == 4, "the walk-through's kest holds %d frames, not 4" % len(rows))
    for row, angle in zip(rows, ("-50", "-75", "-100", "-75")):
        expect('"angle":"%s"' % angle in row["content"],
               "frame %d of the walk-through's kest has no arm at %s" % (row["position"], angle))
    expect(sorted(kest_files(run, kest["id"])) == [1, 2, 3, 4], "the walk-through's frame pictures are not all stored")
    run.state["tutorial kest"] = kest["id"]
    # The chooser leaves by its action alone: a GIF of the walk-through's kest.
    app.tap("slider.view")
    wait_render_made(run, kest["id"], "gif", 0)
    app.wait_screen("the walk-through's GIF in the viewer", "viewer.render", timeout=2 * STEP_TIMEOUT, still=1.0)
    app.tap("viewer.close")
    app.wait_screen("the board", "board")


def open_new_kest(run):
    """Add on the board: the editor on a new kest, its walk-through (on the
    account's first) ended by a tap on its bar."""
    app = run.app
    app.tap("board.add")
    picture = app.wait_screen("the editor screen", "editor")
    if app.shows(picture, ["editor.tutorial"]) is None:
        app.tap("editor.tutorialbar")
        app.wait_screen("the editor without the walk-through's bar", "editor", "editor.untutored")
        # Its first tip stands 5 s over the page.
        time.sleep(5.5)
    return picture


def tap_waiting(run, control, what, *screens, still=0.01):
    run.app.tap(control)
    return run.app.wait_screen(what, *screens, still=still)


def set_link(run, on):
    app = run.app
    if (app.shows(app.picture(), ["frames.link.on"]) is None) == on:
        return
    tap_waiting(run, "frames.link", "Link turned %s" % ("on" if on else "off"),
                "editor", "frames.link.on" if on else "frames.link.off")


def go_to_frame(run, control, number):
    mark = run.app.log.mark()
    run.app.tap(control)
    run.app.log.wait(r"^Frame: %d: " % (number - 1), since=mark)


@MAIN.step("a new kest over three frames")
def new_kest(run):
    """Add a kest: a picture from a file (Media, Library, the file dialog,
    the crop form), a text, two more frames; on the first frame with Link on
    a rectangle (so on every frame), on the last with Link off a scribble."""
    app = run.app
    path = os.path.join(run.scratch, "checkers.png")
    with open(path, "wb") as f:
        f.write(imported_picture())
    picture = open_new_kest(run)
    if "editor" not in run.state:
        run.state["editor"] = run.screenshot("editor", picture, docs="editor")

    tap_waiting(run, "editor.media", "the Media chooser", "chooser.media")
    app.tap("chooser.library")
    dialog = app.dialog("Open")
    app.focus(dialog)
    app.type(path)
    app.key("Return")
    app.no_dialog("Open")
    run.screenshot("crop-image", app.wait_screen("the crop form with the picture", "crop"))
    tap_waiting(run, "crop.ok", "the picture on the page", "editor", "editor.picture")

    app.tap("editor.text")
    app.wait_screen("the text editor", "text")
    app.key("ctrl+a")
    app.type(TEXT)
    run.screenshot("text-editor", app.wait_screen("the typed text", "text"))
    tap_waiting(run, "text.go", "the text on the page", "editor", "editor.picture")

    for number in (2, 3):
        go_to_frame(run, "frames.new", number)
    go_to_frame(run, "frames.first", 1)
    set_link(run, True)
    tap_waiting(run, "editor.sketch", "the Sketch chooser", "chooser.sketchtools")
    tap_waiting(run, "chooser.box", "the box tool", "editor")
    app.drag(*RECTANGLE)
    # The group being drawn in is shown over the rest of the page, dimmed.
    app.wait_screen("the rectangle drawn", "editor", probes=[rectangle_drawn()])

    go_to_frame(run, "frames.last", 3)
    set_link(run, False)
    tap_waiting(run, "editor.sketch", "the Sketch chooser", "chooser.sketchtools")
    tap_waiting(run, "chooser.sketch", "the sketch tool", "editor")
    app.stroke(scribble_points())
    picture = app.wait_screen("the scribble drawn", "editor", probes=[Some(*SCRIBBLE_INK, BLACK, 60)])
    expect(dark_share(picture, app.layout, SCRIBBLE_INK) > 0.5, "the scribble left no ink on the page")
    run.screenshot("new-kest", picture, docs="editor-kest")


@MAIN.step("save and publish")
def save_and_publish(run):
    """Menu, Save: the progress, then the board with its render chooser for
    the published kest; every frame picture arrives. The server holds the
    kest as drawn: three frames, the picture and the text on each, the
    rectangle on each, the scribble on the last; the picture's asset and a
    picture of each frame of the page's size."""
    app = run.app
    mark = save(run)
    app.log.wait(r"^Story Saved\.", since=mark)
    app.log.wait(r"Upload frames complete\.", since=mark, timeout=2 * STEP_TIMEOUT)
    app.wait_screen("the render chooser of the published kest", "chooser.render")
    kest = newest_kest(run)
    expect(kest["id"] != run.state.get("tutorial kest"), "the save published no kest of its own")
    rows = check_stored_form(run, kest["id"])
    for row in rows:
        found = kinds(row["content"])
        for kind in ("ImageGroup", "Image", "Text", "Rectangle"):
            expect(kind in found, "frame %d holds no %s (it holds %s)" % (row["position"], kind, found))
        expect(("Sketch" in found) == (row["position"] == 3),
               "frame %d %s the scribble" % (row["position"], "lacks" if row["position"] == 3 else "holds"))
        expect('"text":"%s"' % TEXT in row["content"], "frame %d's text is not %r" % (row["position"], TEXT))
    assets = json.loads(run.server.query("SELECT assets FROM stories WHERE id = ?", kest["id"])[0]["assets"])
    expect(len(assets) == 1, "the kest lists %d assets, not the imported picture" % len(assets))
    for row in rows:
        expect('"source":"%s"' % assets[0] in row["content"], "frame %d shows another picture" % row["position"])
    stored = kest_files(run, kest["id"])
    expect(sorted(stored) == [1, 2, 3], "the server holds pictures of frames %s, not 1, 2, 3" % sorted(stored))
    for position, data in stored.items():
        size = jpeg_size(data)
        expect(size == (kest["width"], kest["height"]), "frame %d's picture is %dx%d, not the page's %dx%d"
               % ((position,) + size + (kest["width"], kest["height"])))
    run.state["kest"] = {"id": kest["id"], "width": kest["width"], "height": kest["height"],
                         "contents": [r["content"] for r in rows], "page at": page_offset(rows[0]["content"])}


@MAIN.step("a GIF render played in the viewer")
def gif_render(run):
    """The render chooser's View (a GIF at its speed): the viewer plays it,
    the scribble of the last frame coming and going; on the server a GIF of
    three frames of the page's size."""
    app = run.app
    kest = run.state["kest"]
    before = renders_of(run, kest["id"], "gif")
    mark = app.log.mark()
    app.tap("slider.view")
    app.log.wait(r"POST:\S+/stories/%d/renders" % kest["id"], since=mark)
    row = wait_render_made(run, kest["id"], "gif", before)
    # It plays: it never stands still, so the picture is not waited on to settle.
    picture = app.wait_screen("the GIF in the viewer", "viewer.render", timeout=2 * STEP_TIMEOUT, still=1.0)
    # The scribble's place in the viewer: on the page, then the page drawn across the width.
    scale = app.layout.width / kest["width"]
    left, top = kest["page at"]
    x0, y0, x1, y1 = SCRIBBLE_INK
    box = ((x0 - left) * scale, render_top() + (y0 - top) * scale, (x1 - left) * scale, render_top() + (y1 - top) * scale)
    seen = watch_ink(run, box)
    expect(seen == {"inked", "blank"}, "the viewer showed the scribble only %s in 4 s: the GIF does not play"
           % " and ".join(sorted(seen) or ["never"]))
    run.screenshot("render-playing", picture, docs="render-playing")
    with open(render_file(run, row), "rb") as f:
        width, height, frames = gif_frames(f.read())
    expect(frames == 3, "the GIF has %d frames, not 3" % frames)
    expect((width, height) == (kest["width"], kest["height"]), "the GIF is %dx%d, not the page's %dx%d"
           % (width, height, kest["width"], kest["height"]))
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
    run.screenshot("render-settings", app.wait_screen("the viewer's Settings", "chooser.settings", still=1.0),
                   docs="render-settings")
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
    wanted = (2 * kest["width"], 2 * kest["height"])
    expect(size == wanted, "the poster is %dx%d, not %dx%d" % (size + wanted))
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
    app.wait_screen("the board again", "board")


@MAIN.step("the board shows the kest")
def board_shows_kest(run):
    app = run.app
    kest = run.state["kest"]
    # The newest kest comes first; its tile takes taps once its picture is
    # in: the imported picture's colours on it.
    picture = app.wait_screen("the kest's tile with its picture", "board", "board.kest")
    run.screenshot("board-kest", picture, docs="board-kests")
    stored = kest_files(run, kest["id"])
    expect(sorted(stored) == [1, 2, 3], "the server holds pictures of frames %s, not 1, 2, 3" % sorted(stored))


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


@MAIN.step("reopen the kest")
def reopen_kest(run):
    """The kest's tile, the viewer's Edit: the editor opens the kest as it
    was saved (the last frame with the scribble, the first without, both
    with the picture and the rectangle). Menu, Exit leaves it, unchanged,
    at once."""
    app = run.app
    app.wait_screen("the kest's tile with its picture", "board", "board.kest")
    app.tap("board.tile")
    app.wait_screen("the kest's newest render in the viewer", "viewer.render", timeout=2 * STEP_TIMEOUT)
    app.tap("viewer.edit")
    app.wait_screen("the kest in the editor", "editor", "editor.picture")
    # The tip shown on opening stands over the page for a few seconds; then
    # the last frame shows the scribble, the first does not, both the rest.
    for control, number, inked in (("frames.last", 3, True), ("frames.first", 1, False)):
        go_to_frame(run, control, number)
        picture = app.wait_screen("frame %d as it was drawn" % number, "editor", "editor.picture",
                                  probes=[rectangle_drawn(), Some(*SCRIBBLE_INK, BLACK, 60, blank=not inked)],
                                  timeout=2 * STEP_TIMEOUT)
        share = dark_share(picture, app.layout, SCRIBBLE_INK)
        expect(share > 0.5 if inked else share < 0.02, "frame %d %s the scribble (%.0f %% ink where it was drawn)"
               % (number, "lacks" if inked else "shows", 100 * share))
    run.screenshot("reopened", picture)
    tap_waiting(run, "editor.menu", "the Menu chooser", "editor.menu")
    app.tap("editor.exit")
    app.wait_screen("the board after leaving the kest", "board")


@MAIN.step("the server's data")
def server_data(run):
    account = user(run)
    expect(len(run.server.query("SELECT * FROM users")) == 1, "the server holds other accounts too")
    expect(account["password_hash"] and len(account["salt"]) == 16, "the account's password is not stored hashed")
    expect(account["sign_in_count"] == 3, "the account counts %d sign-ins, not 3 (sign-up, reset link, password)"
           % account["sign_in_count"])
    # The two published kests, the run's whole; no other.
    kests = run.server.query("SELECT id FROM stories ORDER BY id")
    expect([k["id"] for k in kests] == [run.state["tutorial kest"], run.state["kest"]["id"]],
           "the server holds kests %s, not the walk-through's and the run's" % [k["id"] for k in kests])
    check_stored_form(run, run.state["kest"]["id"])
    expect([r["content"] for r in stored_frames(run, run.state["kest"]["id"])] == run.state["kest"]["contents"],
           "the kest's frames changed after it was reopened and left unchanged")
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
# Each draws the kest of "a new kest over three frames" (the walk-through of
# the account's first kest ended by a tap on its bar), saves it with the
# Menu's Save and puts a fault in the middle of the save, by the app's own log:
# the server stopped (run.server.stop_when), a frame picture answered 500
# (kestro-server --fail-frame-upload), the app killed (run.app.kill_when).
# The console echo of the app's log carries no level: a WARN is known by its
# message.

STORY_UPDATE = r"PUT:\S+/api/stories/(\d+)$"
SECOND_PICTURE = r"^Frame 1 Generated\.$"


def fault_run(name, summary, server_options=()):
    made = scenario(name, summary, server_options=server_options)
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
    """Menu, then Save; gives the app log's mark from before the Save."""
    run.app.tap("editor.menu")
    run.app.wait_screen("the Menu chooser", "editor.menu")
    mark = run.app.log.mark()
    run.app.tap("editor.save")
    return mark


FAULT_SAVE_OFFLINE = fault_run(
    "server-stopped-during-save", "the server stops while a kest is saved; saving again once it is back")


@FAULT_SAVE_OFFLINE.step("save while the server is stopped")
def save_offline(run):
    app = run.app
    # Stopped the moment the save sends the kest's frames.
    stopped = run.server.stop_when(app.log, STORY_UPDATE)
    mark = save(run)
    wait_until("the server to stop in the middle of the save", stopped.is_set)
    app.log.wait(r"Save stopped: ", since=mark)
    # The editor stays open with its alert, the kest in it.
    alert = app.dialog("Not Saved")
    run.screenshot("save-failed", app.wait_screen("the editor with the save's alert", "editor"))
    expect(not app.log.find(r"EditorPublish|Upload frames complete\.", since=mark),
           "the save went on as published with the server stopped")
    app.answer(alert, "Return")
    app.no_dialog("Not Saved")
    app.wait_screen("the kest still in the editor", "editor", "editor.picture")
    run.server.restart()
    mark = save(run)
    app.log.wait(r"Upload frames complete\.", since=mark, timeout=2 * STEP_TIMEOUT)
    app.wait_screen("the board's render chooser after the save", "chooser.render")
    kest = newest_kest(run)
    check_stored_form(run, kest["id"])
    stored = kest_files(run, kest["id"])
    expect(sorted(stored) == [1, 2, 3], "after saving again the server holds pictures of frames %s" % sorted(stored))


FAULT_FRAME_500 = fault_run(
    "frame-upload-answered-500", "one frame picture upload is answered 500; the later ones still arrive",
    server_options=("--fail-frame-upload", "2"))


@FAULT_FRAME_500.step("save with one upload answered 500")
def save_with_500(run):
    app = run.app
    mark = save(run)
    # The first frame's picture arrives, the kest is published; the second is answered 500.
    run.server.log.wait(r"answering 500 to frame picture upload 2 ")
    warn = app.log.wait(r"the picture of frame 2 of kest (\d+) was not saved", since=mark)
    app.log.wait(r"Upload frames complete\.", since=mark, timeout=2 * STEP_TIMEOUT)
    app.wait_screen("the board's render chooser after the save", "chooser.render")
    kest = newest_kest(run)
    expect(int(warn.group(1)) == kest["id"], "the WARN names kest %s, not the saved kest %d" % (warn.group(1), kest["id"]))
    check_stored_form(run, kest["id"])
    stored = kest_files(run, kest["id"])
    expect(sorted(stored) == [1, 3], "the server holds pictures of frames %s, not 1 and 3 (2 answered 500)"
           % sorted(stored))


FAULT_KILLED = fault_run(
    "app-killed-while-uploading", "the app is killed while its uploader still sends; the stored kest is whole")


@FAULT_KILLED.step("kill the app while frames are sent")
def killed_while_uploading(run):
    app = run.app
    # Killed as the second frame's picture is made to be sent (the uploader
    # logs each picture made, not its request): the kest is published, its
    # later pictures still on their way.
    killed = app.kill_when(SECOND_PICTURE)
    save(run)
    wait_until("the app to be killed while it uploads", killed.is_set)
    expect(not app.alive(), "the app still runs")
    kest = newest_kest(run)
    check_stored_form(run, kest["id"])
    stored = kest_files(run, kest["id"])
    expect(1 in stored, "the first frame's picture, sent before the kest was published, is not stored")
