"""What a person sees and does: the program's accessibility tree read through AT-SPI, keys and
clicks sent with xdotool, and screenshots of the virtual display taken with FFmpeg."""

import os
import subprocess
import time

import pyatspi
from gi.repository import Atspi

# A program busy on its UI thread answers late; a call never waits longer than this.
Atspi.set_timeout(4000, 15000)


class ScreenError(Exception):
    pass


class Node:
    """One showing accessible: its name, role, text and place on the screen."""

    def __init__(self, name, role, text, extents, depth, states):
        self.name = name
        self.role = role
        self.text = text
        self.x, self.y, self.width, self.height = extents
        self.depth = depth
        self.states = states

    @property
    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def says(self):
        return self.name or self.text or ""

    def __repr__(self):
        return "%s%s %r%s @%d,%d %dx%d" % ("  " * self.depth, self.role, self.name,
                                           " text=%r" % self.text if self.text and self.text != self.name else "",
                                           self.x, self.y, self.width, self.height)


# Roles whose text lives in the text interface rather than the name.
TEXT_ROLES = {"text", "entry", "paragraph", "editbar", "document text", "password text", "terminal"}


class Screen:
    def __init__(self, pid, display):
        self._pid = pid
        self._display = display
        self._app = None
        self.window = None

    # --- reading

    def _application(self):
        if self._app is not None:
            return self._app
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(index)
                if app is not None and app.get_process_id() == self._pid:
                    self._app = app
                    return app
            except Exception:
                continue
        return None

    def connected(self):
        return self._application() is not None

    def nodes(self):
        """Every showing accessible of the program, in tree order."""
        app = self._application()
        if app is None:
            return []
        found = []
        self._walk(app, 0, found)
        return found

    def _walk(self, accessible, depth, found):
        try:
            states = accessible.getState()
            if depth > 1 and not states.contains(pyatspi.STATE_SHOWING):
                return
            role = accessible.getRoleName()
            name = accessible.name or ""
            text = ""
            if role in TEXT_ROLES:
                try:
                    content = accessible.queryText()
                    text = content.getText(0, content.characterCount)
                except NotImplementedError:
                    pass
            try:
                extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                box = (extents.x, extents.y, extents.width, extents.height)
            except NotImplementedError:
                box = (0, 0, 0, 0)
            found.append(Node(name, role, text, box, depth,
                              {"focused": states.contains(pyatspi.STATE_FOCUSED),
                               "checked": states.contains(pyatspi.STATE_CHECKED)}))
            for index in range(accessible.childCount):
                child = accessible.getChildAtIndex(index)
                if child is not None:
                    self._walk(child, depth + 1, found)
        except Exception:
            # An item that went away while it was read: the next look sees the screen as it is now.
            return

    def dump(self):
        return "\n".join(repr(node) for node in self.nodes())

    def find(self, name=None, role=None, contains=None, nodes=None):
        """The showing accessibles whose name (or text) is `name`, or holds `contains`."""
        matches = []
        for node in self.nodes() if nodes is None else nodes:
            said = node.says()
            if name is not None and node.name != name and node.text != name:
                continue
            if contains is not None and contains not in said:
                continue
            if role is not None and node.role != role:
                continue
            matches.append(node)
        return matches

    def wait_for(self, seconds, what, predicate):
        """Waits until predicate(nodes) gives a true value, which it returns."""
        deadline = time.monotonic() + seconds
        while True:
            result = predicate(self.nodes())
            if result:
                return result
            if time.monotonic() >= deadline:
                raise ScreenError("%s was not seen within %d s" % (what, seconds))
            time.sleep(0.25)

    def wait_for_name(self, seconds, name=None, role=None, contains=None):
        label = name if name is not None else contains
        return self.wait_for(seconds, "%r%s" % (label, " (%s)" % role if role else ""),
                             lambda nodes: self.find(name, role, contains, nodes))[0]

    # --- acting

    def xdotool(self, *arguments):
        done = subprocess.run(["xdotool"] + [str(argument) for argument in arguments], capture_output=True,
                              text=True, timeout=20)
        if done.returncode != 0:
            raise ScreenError("xdotool %s failed: %s" % (" ".join(map(str, arguments)), done.stderr.strip()))
        return done.stdout

    def find_window(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            listed = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self._pid)],
                                    capture_output=True, text=True, timeout=20)
            windows = listed.stdout.split()
            if windows:
                self.window = windows[-1]
                return self.window
            time.sleep(0.2)
        raise ScreenError("the program's window did not show within %d s" % seconds)

    def focus(self):
        # No window manager runs on the virtual display: the window is given the input focus itself.
        self.xdotool("windowfocus", "--sync", self.window)

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def click(self, node_or_point):
        x, y = node_or_point.centre if isinstance(node_or_point, Node) else node_or_point
        self.xdotool("mousemove", "--sync", x, y)
        # A navigator ignores the pointer while a page enters (about 300 ms); a person's hand is
        # no faster than that either.
        time.sleep(0.4)
        self.xdotool("click", "1")

    # --- looking

    def screenshot(self, path):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-i", self._display,
                        "-frames:v", "1", path], check=True, timeout=30, capture_output=True)

    def pixels(self, x, y, width, height):
        """The raw RGB bytes of a part of the screen."""
        grabbed = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size",
                                  "%dx%d" % (width, height), "-i", "%s+%d,%d" % (self._display, x, y),
                                  "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                 check=True, timeout=30, capture_output=True)
        return grabbed.stdout


def display():
    return os.environ["DISPLAY"]
