"""The world the program runs in during the walk: a temporary home, a private keyring, the
accessibility bus, a PulseAudio server with a pipe microphone fed by a speaker thread, and the
program itself. Everything is started inside the private D-Bus session and the virtual display the
driver runs in, and stopped by its process id."""

import os
import secrets
import shutil
import signal
import subprocess
import tempfile
import threading
import time

SAMPLE_RATE = 16000
# The microphone is fed in slices of this length, at the pace of real time.
SLICE_SECONDS = 0.1
# What the speaker says into the microphone.
SENTENCE = "Budget approved for the quarter. Hiring is paused until spring."


class SessionError(Exception):
    pass


def wait_until(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise SessionError("%s did not happen within %d s" % (what, seconds))


def bus_name_owned(name, env):
    reply = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                           env=env, capture_output=True, text=True, timeout=10)
    return reply.returncode == 0 and "true" in reply.stdout


class Speaker:
    """Feeds the pipe microphone in real time: the sentence again and again with short pauses,
    or silence. Runs until stopped; a full pipe (nobody records) only holds it back."""

    def __init__(self, fifo, sentence_pcm):
        self._fifo = fifo
        self._sentence = sentence_pcm
        self._speaking = True
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self, speaking):
        self._speaking = speaking
        self._thread.start()

    def speak(self, speaking):
        self._speaking = speaking

    def stop(self):
        self._stop.set()

    def _run(self):
        slice_bytes = int(SAMPLE_RATE * SLICE_SECONDS) * 2
        pause = bytes(int(SAMPLE_RATE * 0.4) * 2)
        position = 0
        spoken = self._sentence + pause
        # Opened for reading and writing, so that the open never waits for the daemon's side.
        descriptor = os.open(self._fifo, os.O_RDWR)
        try:
            next_time = time.monotonic()
            while not self._stop.is_set():
                if self._speaking:
                    chunk = spoken[position:position + slice_bytes]
                    position += slice_bytes
                    if position >= len(spoken):
                        position = 0
                    chunk += bytes(slice_bytes - len(chunk))
                else:
                    chunk = bytes(slice_bytes)
                os.write(descriptor, chunk)
                next_time += SLICE_SECONDS
                delay = next_time - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                else:
                    next_time = time.monotonic()
        finally:
            os.close(descriptor)


class Session:
    def __init__(self, out, orvane, models_tool):
        self.out = out
        self.orvane = os.path.abspath(orvane)
        self.models_tool = os.path.abspath(models_tool)
        self.home = tempfile.mkdtemp(prefix="orvane-road-")
        self._children = []
        self.app = None
        self.app_log = None
        self.app_runs = 0
        self.speaker = None

        run = os.path.join(self.home, "run")
        os.makedirs(run, mode=0o700)
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_STATE_HOME": os.path.join(self.home, "state"),
            "XDG_RUNTIME_DIR": run,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        for name in ("GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                     "PULSE_SERVER", "AT_SPI_BUS_ADDRESS"):
            env.pop(name, None)
        self.env = env

    # --- the services

    def start_keyring(self):
        log = open(os.path.join(self.out, "keyring.log"), "wb")
        daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                  env=self.env, stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
        self._children.append(daemon)
        # An empty password would have the keyring ask through a prompter.
        daemon.stdin.write(secrets.token_hex(16).encode())
        daemon.stdin.close()

        def ready():
            if daemon.poll() is not None:
                raise SessionError("the keyring stopped; see keyring.log")
            # The name first, so that the alias call cannot start a second keyring by activation.
            if not bus_name_owned("org.freedesktop.secrets", self.env):
                return False
            reply = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                                    "--object-path", "/org/freedesktop/secrets", "--method",
                                    "org.freedesktop.Secret.Service.ReadAlias", "default"],
                                   env=self.env, capture_output=True, text=True, timeout=10)
            return reply.returncode == 0 and "'/'" not in reply.stdout
        wait_until(ready, 30, "the keyring's start")

    def start_accessibility(self):
        log = open(os.path.join(self.out, "at-spi.log"), "wb")
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                                    stdout=log, stderr=subprocess.STDOUT)
        self._children.append(launcher)
        wait_until(lambda: bus_name_owned("org.a11y.Bus", self.env), 20, "the accessibility bus's start")
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["QT_ACCESSIBILITY"] = "1"

    def start_sound(self):
        folder = os.path.join(self.home, "pulse")
        runtime = os.path.join(folder, "run")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(os.path.join(folder, "config"))
        client_conf = os.path.join(folder, "client.conf")
        with open(client_conf, "w") as conf:
            conf.write("autospawn = no\n")
        fifo = os.path.join(folder, "mic.fifo")
        socket = os.path.join(runtime, "native")
        daemon_env = dict(self.env)
        daemon_env.update({"HOME": folder, "XDG_RUNTIME_DIR": runtime, "PULSE_RUNTIME_PATH": runtime + "/pulse",
                           "XDG_CONFIG_HOME": folder + "/config", "XDG_STATE_HOME": folder + "/state"})
        # Nothing of the daemon registers on the session bus or the display.
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY"):
            daemon_env.pop(name, None)
        log = open(os.path.join(self.out, "pulseaudio.log"), "wb")
        daemon = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
             "--realtime=no", "--high-priority=no", "--disable-shm=yes", "--log-target=stderr",
             "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
             "-L", "module-null-sink sink_name=road_null",
             "-L", "module-pipe-source file=%s source_name=road_mic format=s16le rate=%d channels=1 "
                   "source_properties='device.description=\"Road Mic\"'" % (fifo, SAMPLE_RATE)],
            env=daemon_env, stdout=log, stderr=subprocess.STDOUT)
        self._children.append(daemon)
        self.env["PULSE_SERVER"] = "unix:" + socket
        self.env["PULSE_CLIENTCONFIG"] = client_conf

        def pactl(*arguments):
            return subprocess.run(["pactl", "--server=unix:" + socket] + list(arguments), env=self.env,
                                  capture_output=True, text=True, timeout=10)

        def listed():
            if daemon.poll() is not None:
                raise SessionError("pulseaudio stopped; see pulseaudio.log")
            return "road_mic" in pactl("list", "short", "sources").stdout
        wait_until(listed, 20, "the sound server's start")
        # The null sink's monitor came first and would otherwise be the default input.
        if pactl("set-default-source", "road_mic").returncode != 0:
            raise SessionError("the pipe microphone cannot be made the default input")
        self._fifo = fifo

    def start_speaker(self, speaking):
        wav = os.path.join(self.home, "sentence.wav")
        raw = os.path.join(self.home, "sentence.raw")
        subprocess.run(["espeak-ng", "-v", "en", "-s", "150", "-w", wav, SENTENCE], check=True, timeout=30,
                       capture_output=True)
        subprocess.run(["sox", wav, "-r", str(SAMPLE_RATE), "-c", "1", "-b", "16", "-e", "signed", "-t", "raw", raw],
                       check=True, timeout=30, capture_output=True)
        with open(raw, "rb") as source:
            pcm = source.read()
        self.speaker = Speaker(self._fifo, pcm)
        self.speaker.start(speaking)

    def place_models(self, deaf=False):
        written = subprocess.run([self.models_tool] + (["--deaf"] if deaf else []), env=self.env, capture_output=True, text=True, timeout=120)
        if written.returncode != 0:
            raise SessionError("the tiny models could not be placed: " + written.stderr.strip())
        return written.stdout.split()

    def model_texts(self):
        said = subprocess.run([self.models_tool, "--text"], env=self.env, capture_output=True, text=True,
                              timeout=60, check=True)
        lines = said.stdout.splitlines()
        return lines[0], lines[1:]

    # --- the program

    def start_app(self):
        self.app_runs += 1
        self.app_log = os.path.join(self.out, "orvane-run%d.stderr" % self.app_runs)
        log = open(self.app_log, "wb")
        env = dict(self.env)
        env["QT_QPA_PLATFORM"] = "xcb"
        # Leaks at exit are the sanitizer suites' business, not this walk's.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        self.app = subprocess.Popen([self.orvane], env=env, stdout=log, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
        return self.app

    def app_running(self):
        return self.app is not None and self.app.poll() is None

    def wait_app_exit(self, seconds):
        try:
            return self.app.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise SessionError("the program did not quit within %d s" % seconds)

    def kill_app(self):
        if self.app_running():
            os.kill(self.app.pid, signal.SIGKILL)
            self.app.wait()

    def app_stderr_tail(self, lines=60):
        if not self.app_log or not os.path.exists(self.app_log):
            return ""
        with open(self.app_log, "rb") as log:
            return b"\n".join(log.read().splitlines()[-lines:]).decode("utf-8", "replace")

    def data_dir(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "Quarnby", "Orvane")

    def close(self, keep_home=False):
        if self.speaker:
            self.speaker.stop()
        if self.app_running():
            os.kill(self.app.pid, signal.SIGTERM)
            try:
                self.app.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.kill_app()
        for child in reversed(self._children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        if not keep_home:
            shutil.rmtree(self.home, ignore_errors=True)
