"""What the end-to-end run starts and drives: a private loopback, the local
server, an X display of its own, the app in a window on it, real X input
and pictures of the screen. Everything started is stopped again, also when
a step fails or the run is interrupted."""

import ctypes
import fcntl
import os
import re
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree

from layout import Layout
from screen import Picture

# Seconds: each wait has its own bound, all of them stretched by
# KESTRO_E2E_SLOWDOWN on a slow machine.
SLOWDOWN = float(os.environ.get("KESTRO_E2E_SLOWDOWN", "1"))
START_TIMEOUT = 60 * SLOWDOWN
STEP_TIMEOUT = 30 * SLOWDOWN
POLL = 0.15


class StepFailed(Exception):
    """A step saw something other than what a user should see."""

    def __init__(self, message, screenshot=None):
        super().__init__(message)
        self.screenshot = screenshot


def wait_until(what, condition, timeout=STEP_TIMEOUT, poll=POLL):
    """Polls `condition` until it gives something true, and gives that back;
    fails naming `what` once `timeout` seconds have gone by."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailed("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(poll)


def _die_with_parent():
    # A child outlives no run, even one killed outright.
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Processes:
    """The processes a run has started, stopped in reverse order."""

    def __init__(self):
        self._running = []
        # A log hook may stop a process from another thread (LogWatch.when).
        self._lock = threading.RLock()

    def start(self, name, argv, log_path, env=None, on_line=None, pass_fds=()):
        log = open(log_path, "ab", buffering=0)
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   env=env, preexec_fn=_die_with_parent, pass_fds=pass_fds)

        def pump():
            # Read to the end whatever becomes of the log, so the process never
            # blocks on a full pipe.
            writable = True
            for raw in iter(process.stdout.readline, b""):
                if writable:
                    try:
                        log.write(raw)
                    except OSError as error:
                        writable = False
                        print("e2e: %s's log cannot be written: %s" % (name, error), file=sys.stderr)
                if on_line:
                    on_line(raw.decode("utf-8", "replace").rstrip("\n"))
            log.close()

        reader = threading.Thread(target=pump, name=name + " output", daemon=True)
        reader.start()
        with self._lock:
            self._running.append((name, process, reader))
        return process

    def stop(self, process, timeout=10):
        with self._lock:
            for entry in list(self._running):
                if entry[1] is process:
                    self._stop(*entry, timeout=timeout)
                    self._running.remove(entry)

    @staticmethod
    def _stop(name, process, reader, timeout=10):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                print("e2e: %s did not end on TERM within %d s; killing it" % (name, timeout), file=sys.stderr)
                process.kill()
                process.wait()
        if reader is not threading.current_thread():
            reader.join(5)

    def stop_all(self):
        with self._lock:
            while self._running:
                self._stop(*self._running.pop())


class LogWatch:
    """The lines a process printed, waited on by pattern from a mark."""

    def __init__(self):
        self._lines = []
        self._changed = threading.Condition()
        self._hooks = []

    def add(self, line):
        with self._changed:
            self._lines.append(line)
            self._changed.notify_all()
            fired = [hook for hook in self._hooks if hook[0].search(line)]
            for hook in fired:
                self._hooks.remove(hook)
        for _regex, action, done in fired:
            # On a thread of its own: the action may stop the very process
            # whose output is read here.
            def run(action=action, done=done):
                try:
                    action()
                finally:
                    done.set()
            threading.Thread(target=run, name="log hook", daemon=True).start()

    def when(self, pattern, action):
        """Runs `action` once, the moment a line matching `pattern` comes
        (not one already seen), and gives an Event set once it has run: a
        fault placed in the middle of what the app is doing, not after a
        step's next look at the log."""
        done = threading.Event()
        with self._changed:
            self._hooks.append((re.compile(pattern), action, done))
        return done

    def mark(self):
        with self._changed:
            return len(self._lines)

    def lines(self, since=0):
        with self._changed:
            return list(self._lines[since:])

    def find(self, pattern, since=0):
        regex = re.compile(pattern)
        for line in self.lines(since):
            match = regex.search(line)
            if match:
                return match
        return None

    def wait(self, pattern, since=0, timeout=STEP_TIMEOUT, alive=None):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        seen = since
        with self._changed:
            while True:
                for line in self._lines[seen:]:
                    match = regex.search(line)
                    if match:
                        return match
                seen = len(self._lines)
                if alive and not alive():
                    raise StepFailed("the process ended while waiting for a line matching %r" % pattern)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise StepFailed("timed out after %.0f s waiting for a line matching %r" % (timeout, pattern))
                self._changed.wait(min(left, 0.5))


# ---- the private loopback

def private_network_command():
    """The unshare command that gives the run a loopback of its own, or None
    where this machine allows no new network namespace."""
    if not shutil.which("unshare"):
        return None
    tries = [["unshare", "--net"], ["unshare", "--user", "--map-root-user", "--net"]]
    if os.geteuid() != 0:
        tries.reverse()
    for command in tries:
        if subprocess.run(command + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return command
    return None


def bring_loopback_up():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    request = struct.Struct("16sh14x")
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        flags = request.unpack(fcntl.ioctl(s, SIOCGIFFLAGS, request.pack(b"lo", 0)))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, request.pack(b"lo", flags | IFF_UP))


def port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def development_address(source_dir):
    """The server address the app uses in development mode, as packaged."""
    tree = ElementTree.parse(os.path.join(source_dir, "config", "Configuration.xml"))
    for prop in tree.iter("property"):
        if prop.get("name") == "ServiceURLDevelopment":
            match = re.match(r"^http://127\.0\.0\.1:(\d+)(/.*)$", prop.get("value", ""))
            if not match:
                raise RuntimeError("the development address %r is not on 127.0.0.1" % prop.get("value"))
            return int(match.group(1)), match.group(2)
    raise RuntimeError("config/Configuration.xml names no ServiceURLDevelopment")


# ---- the parts of a run

class Server:
    """kestro-server with a data folder of its own."""

    def __init__(self, run, binary, port, data):
        self.run = run
        self.binary = binary
        self.port = port
        self.data = data
        self.log = LogWatch()
        self.process = None
        self.url = None
        self.options = ()

    def start(self, *options):
        """Starts the server on its port with its data folder, as it was
        left; `options` (kestro-server's own) hold until the next start."""
        self.options = options
        os.makedirs(self.data, exist_ok=True)
        mark = self.log.mark()
        self.process = self.run.processes.start(
            "kestro-server", [self.binary, "--port", str(self.port), "--data", self.data, *options],
            os.path.join(self.run.out, "server.log"), on_line=self.log.add)
        match = self.log.wait(r"kestro-server listening on (http://\S+)", since=mark, timeout=START_TIMEOUT,
                              alive=lambda: self.process.poll() is None)
        self.url = match.group(1)

    def stop(self):
        if self.process:
            self.run.processes.stop(self.process)
            self.process = None
            self.run.note("server stopped")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def restart(self, *options):
        """Stops the server and starts it again on the same port and data
        (the listener takes its port again at once: the app's address)."""
        self.stop()
        self.start(*options)
        self.run.note("server started again%s" % (" with " + " ".join(options) if options else ""))

    def stop_when(self, log, pattern):
        """Stops the server the moment `log` (the app's) shows a line
        matching `pattern`; gives an Event set once it has stopped."""
        return log.when(pattern, self.stop)

    def db(self):
        """The server's SQLite data, read-only."""
        path = os.path.join(self.data, "kestro.sqlite")
        return sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=10)

    def query(self, sql, *args):
        connection = self.db()
        try:
            connection.row_factory = sqlite3.Row
            return [dict(row) for row in connection.execute(sql, args)]
        finally:
            connection.close()

    def outbox(self):
        """The links in outbox.txt, as (time, address, link)."""
        path = os.path.join(self.data, "outbox.txt")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [tuple(line.split(" ", 2)) for line in f.read().splitlines() if line]


class Display:
    """An Xvfb screen of its own."""

    def __init__(self, run, width=1280, height=1024):
        self.run = run
        self.size = (width, height)
        self.name = None

    def start(self, attempts=3):
        # An Xvfb started beside others now and then fails to set up its
        # keyboard and ends at once; a second start is its own.
        for attempt in range(1, attempts + 1):
            try:
                self._start_once(attempt)
                return
            except StepFailed:
                if attempt == attempts:
                    raise
                time.sleep(0.5)

    def _start_once(self, attempt):
        read_end, write_end = os.pipe()
        try:
            process = self.run.processes.start(
                "Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size,
                         "-nolisten", "tcp", "-noreset"],
                os.path.join(self.run.out, "xvfb.log" if attempt == 1 else "xvfb-%d.log" % attempt),
                pass_fds=(write_end,))
        finally:
            os.close(write_end)
        chosen = b""
        deadline = time.monotonic() + START_TIMEOUT
        with os.fdopen(read_end, "rb") as pipe:
            while not chosen.endswith(b"\n") and time.monotonic() < deadline:
                piece = pipe.read(1)
                if not piece:
                    break
                chosen += piece
        if not chosen.strip().isdigit():
            self.run.processes.stop(process)
            raise StepFailed("Xvfb named no display (see xvfb.log)")
        self.name = ":" + chosen.strip().decode()

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("XAUTHORITY", None)
        return env

    def xdotool(self, *args):
        try:
            result = subprocess.run(["xdotool", *map(str, args)], env=self.env(), stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise StepFailed("xdotool %s did not finish within %.0f s" % (" ".join(map(str, args)), STEP_TIMEOUT))
        return result.returncode, result.stdout.decode("utf-8", "replace")

    def capture(self, window=None):
        """One window's content, or the whole screen. A window of another
        depth than the screen's (the alerts) reads black in the screen's
        picture, so each window is read by itself."""
        target = ["-id", str(window)] if window else ["-root"]
        try:
            result = subprocess.run(["xwd", *target, "-silent"], env=self.env(), stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise StepFailed("xwd did not read the screen within %.0f s" % STEP_TIMEOUT)
        if result.returncode != 0:
            raise StepFailed("xwd could not read the screen: %s" % result.stderr.decode("utf-8", "replace").strip())
        return Picture.from_xwd(result.stdout)


class Window:
    """An X window: its id, place and size."""

    def __init__(self, wid, x, y, width, height):
        self.wid, self.x, self.y, self.width, self.height = wid, x, y, width, height

    def __repr__(self):
        return "window %s %dx%d+%d+%d" % (self.wid, self.width, self.height, self.x, self.y)


class App:
    """The built app in development mode, in a home folder of its own."""

    def __init__(self, run, binary):
        self.run = run
        self.binary = binary
        self.log = LogWatch()
        self.process = None
        self.window = None
        self.layout = None
        home = os.path.join(run.scratch, "home")
        runtime = os.path.join(run.scratch, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.home = home
        env = run.display.env()
        # Nothing of the user's: no home, settings, data, keychain or
        # instance channel, and no other bus to reach.
        env.update({
            "HOME": home,
            "TMPDIR": runtime,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-bus"),
            "NO_AT_BRIDGE": "1",
            "QT_ACCESSIBILITY": "0",
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "KESTRO_APP_MODE": "Development",
        })
        for name in ("KESTRO_SCREENSHOT", "KESTRO_DEBUG_MODE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                     "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "DBUS_SYSTEM_BUS_ADDRESS"):
            env.pop(name, None)
        self.env = env

    def start(self, *args):
        self.log = LogWatch()
        self.process = self.run.processes.start("kestro", [self.binary, *args], os.path.join(self.run.out, "app.log"),
                                                env=self.env, on_line=self.log.add)
        self.window = wait_until("the app's window", self._find_window, timeout=START_TIMEOUT)
        self.layout = Layout(self.window.width, self.window.height)
        self.run.note("app window %dx%d at %d,%d: logical %gx%g at scale %g"
                      % (self.window.width, self.window.height, self.window.x, self.window.y,
                         self.layout.width, self.layout.height, self.layout.scale))

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        if self.process:
            self.run.processes.stop(self.process)
            self.process = None

    def kill(self):
        """Ends the app at once, as a crash or a killed task would."""
        if self.process:
            self.process.kill()
            self.run.processes.stop(self.process)
            self.process = None

    def kill_when(self, pattern):
        """Kills the app the moment its log shows a line matching `pattern`
        (a request on its way, say); gives an Event set once it has ended."""
        return self.log.when(pattern, self.kill)

    def second_start(self, *args):
        """Starts the app again with `args`: it hands them to the running one and ends."""
        result = subprocess.run([self.binary, *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=STEP_TIMEOUT, preexec_fn=_die_with_parent)
        with open(os.path.join(self.run.out, "app-second-starts.log"), "ab") as log:
            log.write(b"$ kestro " + " ".join(args).encode() + b"\n" + result.stdout)
        if result.returncode != 0:
            raise StepFailed("a second start with %s ended with %d" % (" ".join(args), result.returncode))

    # -- windows

    def windows(self, name=None):
        """The app's shown windows (its own and its dialogs), by title."""
        if not self.alive():
            raise StepFailed("the app has ended (exit %s); see app.log" % self.process.poll())
        # xdotool takes a window matching any one condition unless told --all.
        args = ["search", "--all", "--onlyvisible", "--pid", self.process.pid]
        if name is not None:
            args += ["--name", "^%s$" % re.escape(name)]
        code, out = self.run.display.xdotool(*args)
        found = []
        for wid in out.split():
            code, shell = self.run.display.xdotool("getwindowgeometry", "--shell", wid)
            if code != 0:
                continue  # gone meanwhile
            g = dict(line.split("=", 1) for line in shell.split() if "=" in line)
            window = Window(wid, int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))
            # Qt's hidden leader window is 1x1.
            if window.width > 1 and window.height > 1:
                found.append(window)
        return found

    def _find_window(self):
        shown = self.windows("Kestro")
        return shown[0] if shown else None

    def dialog(self, title, timeout=STEP_TIMEOUT):
        """Waits for a dialog (an alert: a window of its own) with this title
        to be drawn, and gives its window."""
        found = {}

        def drawn():
            shown = self.windows(title)
            if not shown:
                return None
            try:
                picture = self.run.display.capture(shown[0].wid)
            except StepFailed:
                return None
            # Mapped but not painted yet: black, then the drawn box.
            before = found.get(shown[0].wid)
            found[shown[0].wid] = picture
            if picture.pixel(2, 2) not in (None, 0) and before is not None and picture.difference(before) == 0:
                return shown[0]
            return None

        return wait_until("the dialog %r" % title, drawn, timeout)

    def answer(self, dialog, key):
        """Answers a dialog from the keyboard: Return for its first button,
        Escape for its last."""
        self.focus(dialog)
        self.key(key)

    def no_dialog(self, title, timeout=STEP_TIMEOUT):
        wait_until("the dialog %r to close" % title, lambda: not self.windows(title), timeout)

    # -- input

    def _to_screen(self, x, y):
        px, py = self.layout.to_pixels(x, y)
        return self.window.x + px, self.window.y + py

    def tap(self, control):
        """A tap at a control of the layout table (or a logical (x, y))."""
        x, y = self.layout.place(control) if isinstance(control, str) else control
        sx, sy = self._to_screen(x, y)
        name = control if isinstance(control, str) else "the point"
        self.run.note("tap %s at (%g, %g), pixel (%d, %d)" % (name, x, y, sx, sy))
        d = self.run.display
        d.xdotool("mousemove", "--sync", sx, sy)
        d.xdotool("mousedown", 1)
        time.sleep(0.05)
        d.xdotool("mouseup", 1)

    def drag(self, start, end, steps=12):
        """A press at `start` (logical), moved in steps to `end`, held there
        until the move has stopped, and let go: a scroll with no throw."""
        self.run.note("drag from (%g, %g) to (%g, %g)" % (start + end))
        self._press_through([(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
                             for i in range(steps + 1)], interval=0.03, hold=0.4)

    def stroke(self, points):
        """A press at the first of `points` (logical), moved through the
        others, and let go: a drawn line."""
        self.run.note("stroke through %d points from (%g, %g)" % ((len(points),) + tuple(points[0])))
        self._press_through(points, interval=0.015, hold=0.3)

    def _press_through(self, points, interval, hold):
        d = self.run.display
        d.xdotool("mousemove", "--sync", *self._to_screen(*points[0]))
        d.xdotool("mousedown", 1)
        for x, y in points[1:]:
            time.sleep(interval)
            d.xdotool("mousemove", *self._to_screen(x, y))
        time.sleep(hold)
        d.xdotool("mouseup", 1)

    def clipboard(self):
        """The text the app holds on the X clipboard (xclip asks it for it)."""
        try:
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.run.display.env(),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise StepFailed("xclip did not read the clipboard within %.0f s" % STEP_TIMEOUT)
        if result.returncode != 0:
            return None
        return result.stdout.decode("utf-8", "replace")

    def focus(self, window=None):
        self.run.display.xdotool("windowfocus", "--sync", (window or self.window).wid)

    def type(self, text):
        self.run.note("type %d characters" % len(text))
        self.run.display.xdotool("type", "--delay", 25, "--", text)

    def key(self, *names):
        self.run.note("key " + " ".join(names))
        self.run.display.xdotool("key", "--delay", 40, *names)

    # -- what is on screen

    def picture(self):
        """The app's window as it is on screen, its dialogs drawn in at their places."""
        main = self.window
        picture = self.run.display.capture(main.wid)
        for window in self.windows():
            if window.wid == main.wid:
                continue
            try:
                picture.paste(self.run.display.capture(window.wid), window.x - main.x, window.y - main.y)
            except StepFailed:
                pass  # closed meanwhile
        return picture

    def shows(self, picture, screens, probes=()):
        """None when the picture shows each screen of the layout table (and
        passes each of `probes`), else what differs."""
        for probe in self.layout.probes(*screens) + list(probes):
            why = probe.check(picture, self.layout)
            if why:
                return why
        return None

    def wait_screen(self, what, *screens, timeout=STEP_TIMEOUT, settle=0.4, still=0.01, probes=()):
        """Waits until the window shows `screens` (names in the layout table)
        and passes `probes` (of the layout's kinds), and has stopped changing
        (two pictures `settle` s apart differing in less than `still` of
        their area), and gives the picture back."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            picture = self.picture()
            why = self.shows(picture, screens, probes)
            if why is None and last is not None and picture.difference(last) < still:
                self.run.note("saw " + what)
                return picture
            last = picture if why is None else None
            if time.monotonic() > deadline:
                name = self.run.save_failure_picture(picture)
                raise StepFailed("timed out after %.0f s waiting for %s (%s)"
                                 % (timeout, what, why or "it kept changing"), name)
            time.sleep(settle if why is None else POLL)


SCRATCH_PREFIX = "kestro-e2e-"


def remove_abandoned_scratch():
    """Removes the scratch folders of runs killed outright (their owner gone)."""
    base = tempfile.gettempdir()
    for name in os.listdir(base):
        folder = os.path.join(base, name)
        if not name.startswith(SCRATCH_PREFIX) or not os.path.isdir(folder):
            continue
        try:
            with open(os.path.join(folder, "owner")) as owner:
                pid = int(owner.read())
            os.kill(pid, 0)
            continue  # a run going on
        except ProcessLookupError:
            pass
        except (OSError, ValueError):
            continue  # not ours to judge
        shutil.rmtree(folder, ignore_errors=True)


class Run:
    """One run of a scenario: its scratch folder, output folder and processes."""

    def __init__(self, scenario, options):
        self.scenario = scenario
        self.options = options
        self.out = os.path.join(options.out, scenario)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        remove_abandoned_scratch()
        self.scratch = tempfile.mkdtemp(prefix=SCRATCH_PREFIX)
        with open(os.path.join(self.scratch, "owner"), "w") as owner:
            owner.write(str(os.getpid()))
        self.processes = Processes()
        self.state = {}
        self.screenshots = []
        self.display = Display(self)
        self.server = Server(self, options.server, options.port, os.path.join(self.scratch, "server"))
        self.app = None
        self.step = None
        self._notes = open(os.path.join(self.out, "steps.log"), "a", encoding="utf-8")
        self._shots = 0

    def note(self, text):
        line = "%7.2f  %s" % (time.monotonic() - self.options.started, text)
        self._notes.write(line + "\n")
        self._notes.flush()
        if self.options.verbose:
            print("    " + line)

    def start(self, server_options=()):
        self.display.start()
        self.server.start(*server_options)
        self.app = App(self, self.options.app)

    def screenshot(self, name, picture=None, docs=None):
        """Saves the window as NN-name.png in the output folder; `docs` names
        the picture docs/screenshots/ keeps of this screen."""
        self._shots += 1
        picture = picture or self.app.picture()
        file = os.path.join(self.out, "%02d-%s.png" % (self._shots, name))
        picture.save(file)
        self.screenshots.append((file, docs))
        self.note("screenshot " + os.path.basename(file))
        return file

    def save_failure_picture(self, picture=None):
        try:
            picture = picture or (self.app.picture() if self.app and self.app.alive() else self.display.capture())
        except (StepFailed, ValueError, subprocess.SubprocessError):
            return None
        self._shots += 1
        file = os.path.join(self.out, "%02d-failed-%s.png" % (self._shots, re.sub(r"\W+", "-", self.step or "start")))
        picture.save(file)
        return file

    def close(self):
        self.processes.stop_all()
        self._notes.close()
        if self.options.keep:
            print("e2e: scratch folder kept at %s" % self.scratch)
        else:
            shutil.rmtree(self.scratch, ignore_errors=True)
