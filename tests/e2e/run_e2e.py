#!/usr/bin/env python3
"""The end-to-end run: the built app in an X window of its own (Xvfb),
driven by real X input (xdotool), against a kestro-server of its own, with a
picture of each screen and the server's data checked afterwards.

  tests/e2e/run_e2e.py --build build                 every scenario
  tests/e2e/run_e2e.py --build build --docs          ... and copy the pictures into docs/screenshots/
  tests/e2e/run_e2e.py --build build -s main -v      one scenario, saying what it does
  tests/e2e/run_e2e.py --list                        the scenarios and their steps

The app reaches its server at the packaged development address
(127.0.0.1:3000). The run takes a network namespace of its own (unshare), so
that its server there is the only one the app can reach and nothing of the
machine's is touched; where no namespace can be made, it uses the machine's
loopback if that port is free. Exit status: 0 passed (skipped steps
included), 1 failed, 77 cannot run here (a program missing)."""

import argparse
import os
import shutil
import signal
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import harness  # noqa: E402
from harness import Run, StepFailed  # noqa: E402
import scenarios  # noqa: E402,F401  (fills SCENARIOS)
from steps import SCENARIOS  # noqa: E402

PRIVATE = "KESTRO_E2E_PRIVATE_NETWORK"
CANNOT_RUN = 77
NEEDED_PROGRAMS = ("Xvfb", "xdotool", "xwd", "xclip")


def parse(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"),
                        help="the build folder holding src/kestro and server/kestro-server (default: build)")
    parser.add_argument("--app", help="the app's binary (default: <build>/src/kestro)")
    parser.add_argument("--server", help="the server's binary (default: <build>/server/kestro-server)")
    parser.add_argument("--out", help="where pictures and logs go (default: <build>/e2e)")
    parser.add_argument("-s", "--scenario", action="append", help="run only this scenario (repeatable)")
    parser.add_argument("--docs", action="store_true", help="after a passing run, copy its pictures of the "
                        "screens into docs/screenshots/")
    parser.add_argument("--deadline", type=float, default=480, help="seconds the whole run may take (default 480)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folders (home, server data)")
    parser.add_argument("--list", action="store_true", help="list the scenarios and their steps")
    parser.add_argument("-v", "--verbose", action="store_true", help="say what each step does as it goes")
    options = parser.parse_args(argv)
    options.app = os.path.abspath(options.app or os.path.join(options.build, "src", "kestro"))
    options.server = os.path.abspath(options.server or os.path.join(options.build, "server", "kestro-server"))
    options.out = os.path.abspath(options.out or os.path.join(options.build, "e2e"))
    return options


def list_scenarios():
    for s in SCENARIOS:
        print("%s: %s%s" % (s.name, s.summary, "  [skipped: needs %s]" % s.needs if s.needs else ""))
        for i, step in enumerate(s.steps, 1):
            print("  %2d. %s%s" % (i, step.title, "  [needs %s]" % step.needs if step.needs else ""))


def enter_private_network():
    """Starts this script again in a network namespace of its own, or gives
    the reason it goes on with the machine's loopback."""
    if os.environ.get(PRIVATE) == "1":
        harness.bring_loopback_up()
        return None
    command = harness.private_network_command()
    if command:
        os.environ[PRIVATE] = "1"
        sys.stdout.flush()
        os.execvp(command[0], command + ["--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    return "no network namespace can be made here (unshare): using the machine's loopback"


def run_scenario(s, options):
    """Runs one scenario; gives (passed, skipped, failure)."""
    passed, skipped = [], []
    if s.needs:
        print("e2e: %s: SKIPPED (needs %s)" % (s.name, s.needs))
        return passed, [(step.title, s.needs) for step in s.steps], None, []
    print("e2e: %s: %s" % (s.name, s.summary))
    run = Run(s.name, options)
    failure = None
    try:
        run.start(s.server_options)
        for step in s.steps:
            run.step = step.title
            if step.needs:
                print("  - %s: skipped (needs %s)" % (step.title, step.needs))
                skipped.append((step.title, step.needs))
                continue
            began = time.monotonic()
            run.note("step: " + step.title)
            try:
                step.function(run)
            except StepFailed as error:
                failure = (step.title, str(error), error.screenshot or run.save_failure_picture())
                break
            except Exception:  # a fault of the script itself: still a failed step, with its trace
                failure = (step.title, traceback.format_exc().rstrip(), run.save_failure_picture())
                break
            passed.append(step.title)
            print("  + %s (%.1f s)" % (step.title, time.monotonic() - began))
    except StepFailed as error:
        failure = (run.step or "starting the run", str(error), error.screenshot)
    finally:
        # A second signal or the deadline does not cut the clean-up short.
        with quiet_signals():
            run.close()
    if failure:
        title, message, picture = failure
        print("  ! %s FAILED: %s" % (title, message))
        print("    screenshot: %s" % (picture or "none (the app had no window)"))
        print("    logs: %s" % ", ".join(os.path.join(run.out, name) for name in ("steps.log", "app.log", "server.log")))
    return passed, skipped, failure, run.screenshots


class quiet_signals:
    def __enter__(self):
        self._kept = {n: signal.signal(n, signal.SIG_IGN) for n in (signal.SIGALRM, signal.SIGTERM, signal.SIGINT)}

    def __exit__(self, *exc):
        for number, handler in self._kept.items():
            signal.signal(number, handler)


def main(argv):
    options = parse(argv)
    if options.list:
        list_scenarios()
        return 0
    missing = [p for p in NEEDED_PROGRAMS if not shutil.which(p)]
    if missing:
        print("e2e: cannot run here: %s missing (tools/setup.sh installs them)" % ", ".join(missing))
        return CANNOT_RUN
    for binary in (options.app, options.server):
        if not os.access(binary, os.X_OK):
            print("e2e: %s is not built" % binary)
            return 1
    wanted = [s for s in SCENARIOS if not options.scenario or s.name in options.scenario]
    unknown = set(options.scenario or ()) - {s.name for s in SCENARIOS}
    if unknown:
        print("e2e: no scenario %s (see --list)" % ", ".join(sorted(unknown)))
        return 1

    shared_reason = enter_private_network()
    options.port, _ = harness.development_address(SOURCE)
    if shared_reason:
        print("e2e: " + shared_reason)
        if not harness.port_is_free(options.port):
            print("e2e: FAILED: 127.0.0.1:%d, the app's development address, is taken by another server, and the "
                  "run has no network of its own to start one in" % options.port)
            return 1

    options.started = time.monotonic()

    def out_of_time(signum, frame):
        raise StepFailed("the whole run took longer than %.0f s (--deadline)" % options.deadline)

    def stopped(signum, frame):
        raise StepFailed("the run was stopped (signal %d)" % signum)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, stopped)
    signal.signal(signal.SIGINT, stopped)
    signal.setitimer(signal.ITIMER_REAL, options.deadline)

    failed = False
    pictures = []
    counts = [0, 0, 0]
    try:
        for s in wanted:
            passed, skipped, failure, shots = run_scenario(s, options)
            if s.needs:
                counts[2] += 1
            else:
                counts[0] += len(passed)
                counts[1] += len(skipped)
            pictures += shots
            failed = failed or failure is not None
            if failed:
                break
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    took = time.monotonic() - options.started
    print("e2e: %s: %d steps passed, %d skipped, %d scenarios skipped, in %.0f s; pictures and logs in %s"
          % ("FAILED" if failed else "passed", counts[0], counts[1], counts[2], took, options.out))
    if options.docs and not failed:
        docs = os.path.join(SOURCE, "docs", "screenshots")
        for file, name in pictures:
            if name:
                shutil.copyfile(file, os.path.join(docs, name + ".png"))
                print("e2e: docs/screenshots/%s.png" % name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
