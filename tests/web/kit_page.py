"""The web field under test: `kit serve` on a free port, and Debian's chromium in
headless mode driven by Selenium, with what the page shows read back from its
canvas and the panel model's own frames fetched from the server beside it.

Settings from the environment: KIT_PROGRAM (the kit), KIT_SOURCE_DIR (for the
title picture's art), KIT_CHROMIUM and KIT_CHROMEDRIVER (else found on PATH)."""

import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# Waits end as soon as what they wait for has happened; the deadline is a last guard
# for a machine much slower than this one.
DEADLINE_S = 120.0


class Kit:
    """`kit serve` with the given arguments, on a port it picks itself."""

    def __init__(self, *args):
        program = os.environ["KIT_PROGRAM"]
        self.process = subprocess.Popen([program, "serve", "--port", "0", *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.process.kill()
            raise RuntimeError("kit serve did not say where it listens: " + line + self.process.stderr.read())
        self.port = int(found.group(1))
        self.url = f"http://127.0.0.1:{self.port}/"
        self.errors = []
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        with self.process.stderr:
            for line in self.process.stderr:
                self.errors.append(line)

    def request(self, method, path, body=None, headers=None):
        """One request on a connection of its own: (status, body as text)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read().decode("utf-8", "replace")
        finally:
            connection.close()

    def get_json(self, path):
        status, text = self.request("GET", path)
        return status, json.loads(text) if text else None

    def raw(self, data):
        """Bytes written to the server as they are, and everything it answers until it
        closes the connection."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as sock:
            sock.sendall(data)
            answer = b""
            while True:
                piece = sock.recv(65536)
                if not piece:
                    return answer.decode("latin-1")
                answer += piece

    def status(self):
        return self.get_json("/api/status")[1]

    def stop(self):
        """Stops the server as Ctrl-C does; returns its exit status."""
        self.process.send_signal(signal.SIGINT)
        try:
            return self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        finally:
            self.process.stdout.close()


class EventStream:
    """A watcher of the field that is not a page: it reads the stream's first events
    and then only what it is asked to."""

    def __init__(self, kit):
        self.connection = http.client.HTTPConnection("127.0.0.1", kit.port, timeout=30)
        self.connection.request("GET", "/api/events")
        self.response = self.connection.getresponse()
        self.status = self.response.status
        self.watcher = None
        if self.status == 200:
            self.watcher = json.loads(self.next_event("hello"))["watcher"]

    def next_event(self, name):
        """The data of the next event called `name`."""
        current = None
        while True:
            line = self.response.readline().decode("utf-8")
            if not line:
                raise AssertionError("the stream ended")
            line = line.rstrip("\r\n")
            if line.startswith("event: "):
                current = line[len("event: "):]
            elif line.startswith("data: ") and current == name:
                return line[len("data: "):]

    def close(self):
        self.connection.close()


def browser():
    """Headless chromium with a fresh profile, as the tests' only page."""
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("KIT_CHROMIUM") or shutil.which("chromium")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1280,900"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium refuses to run as root with its sandbox
    profile = tempfile.mkdtemp(prefix="kit-web-profile-")
    options.add_argument("--user-data-dir=" + profile)
    service = Service(executable_path=os.environ.get("KIT_CHROMEDRIVER") or shutil.which("chromedriver"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.kit_profile = profile
    return driver


def close_browser(driver):
    profile = driver.kit_profile
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


def wait_for(what, check, deadline_s=DEADLINE_S, every_s=0.02):
    """Polls check() until it returns something true, which it returns."""
    until = time.monotonic() + deadline_s
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > until:
            raise AssertionError("waited in vain for " + what)
        time.sleep(every_s)


def title_art():
    """The title picture as its art source draws it: 64 rows of '#' and '.'."""
    path = os.path.join(os.environ["KIT_SOURCE_DIR"], "rxunit", "art", "TitleLogo.txt")
    with open(path, encoding="utf-8") as art:
        rows = [line.strip() for line in art if re.fullmatch(r"[.#]{128}", line.strip())]
    assert len(rows) == 64, "the title art has 64 rows of 128 pixels"
    return rows


class Screens:
    """The canvas against the panel model: every frame the canvas shows is compared
    pixel for pixel with the panel model's frame of the same number."""

    def __init__(self, kit, driver):
        self.kit = kit
        self.driver = driver

    def canvas(self):
        return self.driver.execute_script("return window.kitField.canvasPixels();")

    def model(self, seq, find=None):
        path = f"/api/screen/{seq}" + (f"?find={find.replace(' ', '%20')}" if find else "")
        status, record = self.kit.get_json(path)
        return record if status == 200 else None

    def showing(self, what, find=None, accept=lambda model: True):
        """Waits for the canvas to show a frame whose model shows `find` (text on the
        screen) and passes `accept`; returns the model's frame. A canvas that differs
        from the model's frame of the same number fails at once."""
        def look():
            shown = self.canvas()
            if not shown or shown["seq"] == 0:
                return None
            model = self.model(shown["seq"], find)
            if model is None:
                return None  # the frame was published long enough ago to be let go
            if shown["rows"] != model["rows"]:
                raise AssertionError(f"the canvas differs from the panel model's frame {shown['seq']}:\n" +
                                     "\n".join(f"{a}  {b}" for a, b in zip(shown["rows"], model["rows"])))
            if find and not model["found"]:
                return None
            return model if accept(model) else None
        return wait_for(what, look)


def page_text(driver, element_id):
    return driver.execute_script(f"return document.getElementById('{element_id}').textContent;")


def driving(driver):
    return driver.execute_script("return window.kitField.driving;")
