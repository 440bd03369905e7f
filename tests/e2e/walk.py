"""The walks: the main road (speak, stop, read, edit, search, trash and restore, quit and start
again), a silent microphone, and a program killed while it records. Runs inside the virtual
display and the private D-Bus session that main_road.py made."""

import os
import re
import sys
import time
import traceback

from session import Session, SessionError
import screen as screen_module
from screen import Screen, ScreenError

# The library's search pill, and its first row, named with the number of notes ("All Notes, 3").
SEARCH_PILL = "Search all notes"
ALL_NOTES = "All Notes"
# The capture screen's processing stages, as its header shows them.
PROCESSING_STAGES = ("ENCODING", "TRANSCRIBING", "SHAPING", "SUMMARIZING", "SAVING", "SAVED")
# The action of the unfinished-note card, whichever its kind.
PENDING_ACTIONS = ("Generate from audio", "Try again", "Finish note")
# The word typed into the note and searched for afterwards.
EDIT_WORD = "zephyrine"


class WalkFailed(Exception):
    pass


def log(text):
    print("[%6.1f s] %s" % (time.monotonic() - STARTED, text), flush=True)


STARTED = time.monotonic()


class Walk:
    def __init__(self, args):
        self.out = args.out
        self.session = Session(args.out, args.orvane, args.models_tool)
        self.screen = None
        self.number = 0
        self.deadline = 0
        self.failed = False

    # --- steps

    def left(self):
        """The time this step has left, in seconds (at least one)."""
        return max(1, int(self.deadline - time.monotonic()))

    def step(self, title, limit, body):
        self.number += 1
        name = "%02d-%s" % (self.number, re.sub(r"[^a-z0-9]+", "-", title.lower()).strip("-"))
        log("step %d: %s (limit %d s)" % (self.number, title, limit))
        self.deadline = time.monotonic() + limit
        try:
            body()
            if time.monotonic() > self.deadline + 1:
                raise WalkFailed("the step took longer than its %d s" % limit)
            # Pages fade and slide in for a few hundred milliseconds: the picture shows them settled.
            time.sleep(0.7)
            self.shoot(name + ".png")
        except Exception as error:
            self.failed = True
            self.shoot(name + "-FAILED.png")
            if self.screen is not None:
                try:
                    with open(os.path.join(self.out, name + "-FAILED-tree.txt"), "w") as tree:
                        tree.write(self.screen.dump())
                except Exception:
                    pass
            detail = error if isinstance(error, (WalkFailed, ScreenError, SessionError)) else traceback.format_exc()
            raise WalkFailed("step %d (%s) failed: %s\n--- the program's stderr (%s), last lines:\n%s"
                             % (self.number, title, detail, self.session.app_log, self.session.app_stderr_tail()))

    def shoot(self, file_name):
        try:
            self.screen_or_display().screenshot(os.path.join(self.out, file_name))
        except Exception as error:
            log("no screenshot %s: %s" % (file_name, error))

    def screen_or_display(self):
        return self.screen if self.screen is not None else Screen(0, screen_module.display())

    def check(self, condition, message):
        if not condition:
            raise WalkFailed(message)

    # --- the pieces of the walks

    def prepare(self, speaking):
        self.session.start_keyring()
        self.session.start_accessibility()
        self.session.start_sound()
        self.session.start_speaker(speaking)
        # The tiny speech model says its text whatever it hears; for silence it must hear silence,
        # as a real model does.
        placed = self.session.place_models(deaf=not speaking)
        log("models placed: " + ", ".join(placed))

    def start_program(self):
        app = self.session.start_app()
        self.screen = Screen(app.pid, screen_module.display())
        self.screen.find_window(self.left())
        self.screen.wait_for(self.left(), "the program on the accessibility bus", lambda nodes: nodes)
        self.screen.focus()

    def see_library(self, notes=None):
        """The library with its rows loaded; with `notes`, "All Notes" counts that many."""
        row = ALL_NOTES + ", " + str(notes) if notes is not None else None

        def shown(nodes):
            return self.screen.find(SEARCH_PILL, nodes=nodes) and [
                n for n in nodes if n.role == "push button"
                and (n.name == row if row else n.name.startswith(ALL_NOTES + ","))]
        self.screen.wait_for(self.left(), "the library (%r and %r)" % (SEARCH_PILL, row or ALL_NOTES), shown)

    def open_add_sheet(self):
        self.screen.focus()
        self.screen.key("ctrl+n")
        self.screen.wait_for_name(self.left(), "Add", role="dialog")
        self.screen.wait_for_name(self.left(), "Record", role="push button")

    def record(self):
        self.screen.click(self.screen.wait_for_name(self.left(), "Record", role="push button"))
        self.screen.wait_for_name(self.left(), "RECORDING")

    def see_orb_moving(self):
        orb = self.screen.wait_for_name(self.left(), "Recording level")
        # The orb follows the voice: two looks a moment apart differ.
        box = (orb.x, orb.y, max(orb.width, 1), max(orb.height, 1))
        first = self.screen.pixels(*box)
        deadline = time.monotonic() + min(self.left(), 8)
        while time.monotonic() < deadline:
            time.sleep(0.3)
            if self.screen.pixels(*box) != first:
                return
        raise WalkFailed("the level orb did not move while the microphone spoke")

    def stop_recording(self):
        stop = self.screen.wait_for_name(self.left(), "Stop recording")
        self.screen.click(stop)
        self.screen.wait_for(self.left(), "the end of the recording stage",
                             lambda nodes: not self.screen.find("RECORDING", nodes=nodes))


    def see_note(self, title, lines):
        """The note open in the reading pane: its title, the summary card and body blocks holding
        the known lines. The processing stages passed on the way are logged; an error ends it."""
        stages = []

        def opened(nodes):
            for stage in PROCESSING_STAGES:
                if self.screen.find(stage, nodes=nodes) and stage not in stages:
                    stages.append(stage)
            if self.screen.find("Cannot process audio", nodes=nodes):
                raise WalkFailed("the capture failed: " + " / ".join(n.says() for n in nodes if n.role == "label"))
            return (self.screen.find(title, nodes=nodes) and self.screen.find("SUMMARY", nodes=nodes)
                    and all(self.screen.find(contains=line, nodes=nodes) for line in lines))
        self.screen.wait_for(self.left(), "the note %r with its summary and blocks" % title, opened)
        if stages:
            log("stages seen: " + ", ".join(stages))

    def edit_note(self, word):
        self.screen.click(self.screen.wait_for_name(self.left(), "Edit"))
        self.screen.wait_for_name(self.left(), "Save")
        body = self.screen.wait_for(self.left(), "the editor's body",
                                    lambda nodes: [n for n in nodes if n.role == "text" and n.text])
        self.screen.click(body[-1])
        self.screen.key("ctrl+End")
        self.screen.key("Return")
        self.screen.type(word)
        self.screen.wait_for(self.left(), "the typed word in the editor",
                             lambda nodes: [n for n in nodes if n.role == "text" and word in n.text])
        self.screen.click(self.screen.wait_for_name(self.left(), "Save", role="push button"))
        self.screen.wait_for(self.left(), "the saved note in the reading pane",
                             lambda nodes: not self.screen.find("Save", nodes=nodes)
                             and self.screen.find(contains=word, nodes=nodes))

    def search(self, word, title):
        self.screen.focus()
        self.screen.key("ctrl+f")
        # The field has the keyboard focus as the screen opens: no click before typing.
        self.screen.wait_for_name(self.left(), "Search your notes")
        self.screen.type(word)
        return self.screen.wait_for(self.left(), "the note %r among the results" % title,
                                    lambda nodes: self.screen.find(title, role="push button", nodes=nodes))[0]

    def open_note_menu_item(self, item):
        self.screen.click(self.screen.wait_for_name(self.left(), "More"))
        self.screen.click(self.screen.wait_for_name(self.left(), item, role="menu item"))

    def go_to(self, entry):
        self.screen.click(self.screen.wait_for_name(self.left(), entry, role="push button"))

    def quit_program(self):
        self.screen.click(self.screen.wait_for_name(self.left(), "Close", role="push button"))
        code = self.session.wait_app_exit(self.left())
        self.check(code == 0, "the program quit with status %d" % code)


def run(args):
    walk = Walk(args)
    try:
        {"main": main_road, "silence": silent_microphone, "killed": killed_while_recording}[args.walk](walk)
        log("PASSED; screenshots in " + args.out)
        return 0
    except WalkFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        walk.session.close(keep_home=False)


def main_road(walk):
    walk.step("prepare the machine", 60, lambda: walk.prepare(speaking=True))
    _, reply = walk.session.model_texts()
    title, lines = reply[0], [line.lstrip("- ") for line in reply[1:]]

    def start():
        walk.start_program()
        walk.see_library()
    walk.step("start, the library shows", 40, start)
    walk.step("ctrl+n, the add sheet", 20, walk.open_add_sheet)

    def record():
        walk.record()
        walk.see_orb_moving()
    walk.step("record, the orb moves", 20, record)
    walk.step("stop", 20, walk.stop_recording)
    walk.step("the note opens", 60, lambda: walk.see_note(title, lines))
    walk.step("edit and save", 30, lambda: walk.edit_note(EDIT_WORD))

    def search():
        card = walk.search(EDIT_WORD, title)
        walk.screen.click(card)
        walk.see_note(title, lines)
    walk.step("ctrl+f, the word finds the note", 20, search)

    def trash():
        walk.open_note_menu_item("Delete")
        walk.screen.wait_for_name(walk.left(), "Moved to Trash")
        walk.go_to("Trash")
        walk.screen.wait_for_name(walk.left(), title, role="push button")
    walk.step("delete, the note is in the Trash", 20, trash)

    def restore():
        walk.screen.click(walk.screen.wait_for_name(walk.left(), title, role="push button"))
        walk.screen.click(walk.screen.wait_for_name(walk.left(), "Restore", role="menu item"))
        walk.screen.wait_for(walk.left(), "the note leaving the Trash",
                             lambda nodes: not walk.screen.find(title, role="push button", nodes=nodes))
    walk.step("restore it", 20, restore)

    walk.step("quit", 15, walk.quit_program)

    def restart():
        walk.start_program()
        walk.see_library(notes=1)
        # The note, with its edit, is found again and opens.
        card = walk.search(EDIT_WORD, title)
        walk.screen.click(card)
        walk.see_note(title, lines + [EDIT_WORD])
    walk.step("start again, the note is there", 40, restart)


def silent_microphone(walk):
    """Silence: the capture ends with "No speech was detected." and keeps the recording as an
    unfinished note, never an empty one."""
    walk.step("prepare the machine", 60, lambda: walk.prepare(speaking=False))

    def start():
        walk.start_program()
        walk.see_library()
    walk.step("start, the library shows", 40, start)
    walk.step("ctrl+n, the add sheet", 20, walk.open_add_sheet)

    def record():
        walk.record()
        time.sleep(4)
    walk.step("record silence", 20, record)
    walk.step("stop", 20, walk.stop_recording)
    walk.step("no speech was detected", 60,
              lambda: walk.screen.wait_for_name(walk.left(), "No speech was detected."))

    def kept_as_unfinished():
        # The recording survives, so the capture leaves a pending "Voice note" with it (to be
        # generated again), never an empty note.
        walk.screen.click(walk.screen.wait_for_name(walk.left(), "Go back", role="push button"))
        walk.go_to("Library")
        walk.see_library(notes=1)
        walk.screen.click(walk.screen.wait_for_name(walk.left(), ALL_NOTES + ", 1", role="push button"))
        walk.screen.click(walk.screen.wait_for_name(walk.left(), "Voice note", role="push button"))
        walk.screen.wait_for(walk.left(), "the unfinished note with its recording",
                             lambda nodes: walk.screen.find("Play recording", nodes=nodes)
                             and [n for n in nodes if n.name in PENDING_ACTIONS])
    walk.step("the recording is kept as an unfinished note", 30, kept_as_unfinished)


def killed_while_recording(walk):
    """Killed 3 s into a recording: the next start shows the unfinished note, whose audio still
    makes a note."""
    walk.step("prepare the machine", 60, lambda: walk.prepare(speaking=True))
    _, reply = walk.session.model_texts()
    title = reply[0]

    def start():
        walk.start_program()
        walk.see_library()
    walk.step("start, the library shows", 40, start)
    walk.step("ctrl+n, the add sheet", 20, walk.open_add_sheet)
    walk.step("record", 20, walk.record)

    def kill():
        time.sleep(3)
        walk.session.kill_app()
        pending = os.path.join(walk.session.data_dir(), "audio", "pending")
        kept = os.listdir(pending) if os.path.isdir(pending) else []
        walk.check(kept, "no raw audio was kept in " + pending)
    walk.step("killed 3 s into the recording", 20, kill)

    def restart():
        walk.start_program()
        walk.see_library(notes=1)
    walk.step("start again, the library counts the note", 40, restart)

    def unfinished_note():
        walk.screen.click(walk.screen.wait_for_name(walk.left(), ALL_NOTES + ", 1", role="push button"))
        card = walk.screen.wait_for_name(walk.left(), "Voice note", role="push button")
        audio = os.path.join(walk.session.data_dir(), "audio")
        kept = [name for name in os.listdir(audio) if os.path.isfile(os.path.join(audio, name))] \
            if os.path.isdir(audio) else []
        walk.check(kept, "the recording was not kept in " + audio)
        walk.screen.click(card)
        action = walk.screen.wait_for(walk.left(), "the unfinished-note card's action",
                                      lambda nodes: [n for n in nodes if n.name in PENDING_ACTIONS])[0]
        walk.screen.click(action)
    walk.step("the unfinished note, generate it from its audio", 30, unfinished_note)
    walk.step("the note is made", 60, lambda: walk.screen.wait_for_name(walk.left(), title))
