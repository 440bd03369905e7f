#!/usr/bin/env python3
"""The main road through the real program, walked as a person walks it.

Starts the real `orvane` under a virtual display (xvfb-run) inside a private D-Bus session with a
private keyring, the accessibility bus and a PulseAudio server whose microphone is a pipe source at
16 kHz mono fed with a spoken sentence. The engines are the real ones with the tiny generated
models, placed before the start; the store is fresh, in a temporary home. The driver presses keys
and clicks with xdotool, reads the screen through the accessibility tree (AT-SPI) and keeps a
screenshot of each step in its output folder; on a failure it keeps the screenshot of the failing
step and the program's standard error.

  main_road.py --orvane BUILD/orvane --models-tool BUILD/tests/main_road_models \
               --out FOLDER [--walk main|silence|killed]

Exits 0 when the walk passes, 77 when it cannot run on this processor (no AVX2), 1 otherwise.
"""

import sys

# The driver's modules are read from the source tree, which stays clean.
sys.dont_write_bytecode = True

import argparse  # noqa: E402
import importlib.util  # noqa: E402
import os  # noqa: E402
import shutil  # noqa: E402
import signal  # noqa: E402
import subprocess  # noqa: E402

SKIPPED = 77
# The whole walk, everything included; each step has a limit of its own below this.
WALK_LIMIT_SECONDS = 170
SCREEN = (1440, 900)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orvane", required=True, help="the orvane program of a build or an install")
    parser.add_argument("--models-tool", required=True, help="the tool that writes the tiny models")
    parser.add_argument("--out", required=True, help="the output folder (emptied first)")
    parser.add_argument("--walk", default="main", choices=["main", "silence", "killed"])
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    return parser.parse_args()


def missing_tools():
    tools = ["xvfb-run", "Xvfb", "xauth", "dbus-run-session", "dbus-daemon", "gdbus", "pulseaudio", "pactl",
             "gnome-keyring-daemon", "xdotool", "espeak-ng", "sox", "ffmpeg"]
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("at-spi-bus-launcher (at-spi2-core)")
    if importlib.util.find_spec("pyatspi") is None:
        missing.append("pyatspi (python3-pyatspi)")
    return missing


def outside(args):
    """Checks what the walk needs, then runs it inside the virtual display and the private bus,
    bounded in time."""
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    # The engines' own check of the processor decides, as it does in the program.
    probe = subprocess.run([args.models_tool, "--check-cpu"], capture_output=True, text=True, timeout=60)
    if probe.returncode == SKIPPED:
        print("SKIPPED: " + probe.stderr.strip())
        return SKIPPED
    if probe.returncode != 0:
        print("FAILED: the models tool failed: " + probe.stderr.strip(), file=sys.stderr)
        return 1
    missing = missing_tools()
    if missing:
        print("FAILED: the walk needs " + ", ".join(missing) + "; run scripts/install-deps.sh", file=sys.stderr)
        return 1
    command = ["xvfb-run", "-a", "-s", "-screen 0 %dx%dx24 -nolisten tcp" % SCREEN,
               "dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inside",
               "--orvane", args.orvane, "--models-tool", args.models_tool, "--out", args.out, "--walk", args.walk]
    child = subprocess.Popen(command, start_new_session=True)
    try:
        return child.wait(timeout=WALK_LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        print("FAILED: the walk did not finish within %d s; the screenshots so far are in %s"
              % (WALK_LIMIT_SECONDS, args.out), file=sys.stderr)
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
        return 1


if __name__ == "__main__":
    arguments = parse_arguments()
    if not arguments.inside:
        sys.exit(outside(arguments))
    import walk  # noqa: E402  (only the inside needs the accessibility bindings)
    sys.exit(walk.run(arguments))
