"""The end-to-end scenarios: what a user does, step by step, and what the
server holds afterwards. See README.md here for how to add a step."""

import os
import re

from harness import StepFailed, wait_until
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
    Menu, then Exit, leaves the untouched kest at once, back to the board.
    When the walk-through comes, it runs on this first new kest: this step
    then follows it."""
    app = run.app
    app.tap("board.add")
    run.screenshot("editor", app.wait_screen("the editor screen", "editor"), docs="editor")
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


@MAIN.step("the board shows the kest", needs="the board with its tiles")
def board_shows_kest(run):
    """The kest's tile on the board, its picture loaded."""


@MAIN.step("a GIF render played in the viewer", needs="the render viewer")
def gif_render(run):
    """Tap the tile, ask for a GIF, watch it play; check the GIF's frame count on the server."""


@MAIN.step("a poster re-render", needs="the render viewer")
def poster_render(run):
    """Ask for a poster in columns; check the poster's size on the server."""


@MAIN.step("copy the link", needs="the render viewer's share bar")
def copy_link(run):
    """Copy the render's link and read it from the clipboard (xclip or the
    X selection): the server's page at that address shows the render."""


@MAIN.step("sign out from the board")
def sign_out(run):
    app = run.app
    app.tap("board.settings")
    picture = app.wait_screen("the settings dialog", "settings")
    if "settings" not in run.state:
        run.state["settings"] = run.screenshot("settings", picture)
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


@MAIN.step("reopen the kest", needs="the board with its tiles and the editor screen")
def reopen_kest(run):
    """Tap the kest's tile, Edit: the editor opens it with its three frames as saved."""


@MAIN.step("the server's data")
def server_data(run):
    account = user(run)
    expect(len(run.server.query("SELECT * FROM users")) == 1, "the server holds other accounts too")
    expect(account["password_hash"] and len(account["salt"]) == 16, "the account's password is not stored hashed")
    expect(account["sign_in_count"] == 3, "the account counts %d sign-ins, not 3 (sign-up, reset link, password)"
           % account["sign_in_count"])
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

def fault_run(name, summary, needs):
    made = scenario(name, summary, needs)
    made.reuse(MAIN, "the welcome screen", "sign up with a new address", "a new kest over three frames")
    return made


FAULT_SAVE_OFFLINE = fault_run(
    "server-stopped-during-save", "the server stops while a kest is saved; saving again once it is back",
    needs="the save and the frame uploader")


@FAULT_SAVE_OFFLINE.step("save while the server is stopped", needs="the save and the frame uploader")
def save_offline(run):
    """Stop the server (run.server.stop()) once the save's first request is in
    the server's log, then: the editor stays open with an alert, nothing is
    lost. Start it again (run.server.start()) and save again: everything is
    published (check the frames, pictures and assets)."""


FAULT_FRAME_500 = fault_run(
    "frame-upload-answered-500", "one frame picture upload is answered 500; the later ones still arrive",
    needs="the save and the frame uploader, and a way to have one upload answered 500")


@FAULT_FRAME_500.step("save with one upload answered 500", needs="the save and the frame uploader")
def save_with_500(run):
    """Answer 500 to one frame picture's upload (a forwarding proxy on the
    app's address in front of a server on another port, or a server option),
    save: the later frames still arrive, the app logs a WARN."""


FAULT_KILLED = fault_run(
    "app-killed-while-uploading", "the app is killed while its uploader still sends; the stored kest is whole",
    needs="the save and the frame uploader")


@FAULT_KILLED.step("kill the app while frames are sent", needs="the save and the frame uploader")
def killed_while_uploading(run):
    """Save, and once the first frame picture is in the server's log,
    run.app.kill(): the kest's stored form on the server is whole."""
