"""The practice field in a real browser: what the page shows is the panel model's
frame pixel for pixel, its controls work the locator, its tone is the piezo's, and
the server holds against bad requests while the field goes on."""

import json
import unittest

from selenium.webdriver import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from kit_page import (EventStream, Kit, Screens, browser, close_browser, driving, page_text, title_art,
                      wait_for)


class FieldTest(unittest.TestCase):
    kit_args = ()

    def setUp(self):
        self.kit = Kit(*self.kit_args)
        self.addCleanup(self.stop_kit)
        self.driver = browser()
        self.addCleanup(close_browser, self.driver)
        self.driver.get(self.kit.url)
        self.screens = Screens(self.kit, self.driver)

    def stop_kit(self):
        self.assertEqual(self.kit.stop(), 0, "kit serve ends well on Ctrl-C: " + "".join(self.kit.errors))

    def until_driving(self):
        wait_for("the page to take the free controls", lambda: driving(self.driver))

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()


class PanelOnTheCanvas(FieldTest):
    def test_the_title_then_digital_with_ground_and_its_figure_then_no_sig(self):
        self.assertIn("practice field", self.driver.title)
        canvas = self.driver.find_element(By.ID, "screen")
        self.assertEqual((canvas.get_attribute("width"), canvas.get_attribute("height")), ("128", "64"))
        size = canvas.size
        self.assertAlmostEqual(size["width"] / size["height"], 2.0, delta=0.02)

        art = title_art()
        self.screens.showing("the title picture", accept=lambda model: model["rows"] == art)
        self.screens.showing("DIGITAL", find="DIGITAL")
        # The beacon on the pad 30 m away: its packet's text, and a strong signal's figure.
        ground = self.screens.showing("GROUND with a figure", find="GROUND",
                                      accept=lambda model: model["dbm"] is not None)
        self.assertTrue(-80 <= ground["dbm"] <= -40, ground["dbm"])
        wait_for("the packet's text beside the screen", lambda: '"GROUND"' in page_text(self.driver, "packet"))
        # The beacon's analog phase: no packets, so the reading gives way to NO SIG.
        self.screens.showing("NO SIG", find="NO SIG")


class KnobAndButton(FieldTest):
    kit_args = ("--speed", "2")
    MOST_DETENTS = 12

    def virtual_time(self):
        return self.driver.execute_script("return window.kitField.frame.time;")

    def turn_until(self, what, turn, accept):
        """Turns a detent at a time, each given half a virtual second, until the menu
        shows what `accept` looks for."""
        for _ in range(self.MOST_DETENTS):
            turn()
            start = self.virtual_time()
            wait_for("half a virtual second", lambda: self.virtual_time() > start + 0.5)
            if accept(self.screens.showing("the menu", find="Digital menu")["rows"]):
                return
        self.fail(f"{self.MOST_DETENTS} detents and no {what}")

    def test_the_knob_opens_the_menu_and_the_button_goes_to_analog_and_back(self):
        self.until_driving()
        self.screens.showing("DIGITAL", find="DIGITAL")
        self.click("push")  # the knob's own button: a click is a short press
        entry = self.screens.showing("the digital menu", find="Digital menu")

        # Turning moves the highlight down the menu and back up: other frames, then the first
        # again. The encoder's timer counts one step in several detents, so a turn may take a few.
        knob = self.driver.find_element(By.ID, "knob")
        self.turn_until("the highlight off the first item",
                        lambda: ActionChains(self.driver).scroll_from_origin(
                            ScrollOrigin.from_element(knob), 0, 50).perform(),
                        lambda rows: rows != entry["rows"])
        body = self.driver.find_element(By.TAG_NAME, "body")
        self.turn_until("the highlight back on the first item", lambda: body.send_keys(Keys.ARROW_LEFT),
                        lambda rows: rows == entry["rows"])

        self.click("push")  # "Receive analog"
        self.screens.showing("the analog mode", find="ANALOG")
        self.click("push")
        self.screens.showing("the analog menu", find="Analog menu")
        self.click("push")  # "Receive digital"
        self.screens.showing("the digital mode again", find="DIGITAL")


class Tone(FieldTest):
    def test_the_page_sounds_the_piezos_pitch_once_clicked(self):
        self.until_driving()
        self.screens.showing("GROUND", find="GROUND")
        self.assertIsNone(self.driver.execute_script("return window.kitField.audio;"), "silent until a click")
        self.click("sound")

        def tone_with_model():
            seen = self.driver.execute_script(
                "const f = window.kitField; return {seq: f.shown.seq, hz: f.audio.frequency(),"
                " gain: f.audio.gain.gain.value};")
            model = self.screens.model(seen["seq"])
            return (seen, model) if model and model["toneHz"] is not None else None
        seen, model = wait_for("a tone from the piezo", tone_with_model)
        # An audio parameter holds a 32-bit float: the pitch to a hundredth of a hertz.
        self.assertAlmostEqual(seen["hz"], model["toneHz"], delta=0.01)
        self.assertGreater(seen["gain"], 0)
        self.assertTrue(400 < model["toneHz"] < 1600, model["toneHz"])


class ServerHolds(FieldTest):
    kit_args = ("--watchers", "3")

    def control(self, body, content_type="application/json"):
        return self.kit.request("POST", "/api/control", body=body, headers={"Content-Type": content_type})

    def test_bad_requests_are_refused_and_the_field_goes_on(self):
        self.until_driving()
        self.screens.showing("DIGITAL", find="DIGITAL")
        before = self.kit.status()

        # Only the page's own files: paths that climb out find nothing, however written.
        for path in ("/../../../../etc/passwd", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "/field.js/../../../../etc/passwd",
                     "//etc/passwd", "/..%2f..%2f..%2fetc%2fpasswd", "/api/scenarios/..%2f..%2fMakefile",
                     "/api/screen/1/../../../../etc/passwd"):
            answer = self.kit.raw(f"GET {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
            self.assertRegex(answer, r"^HTTP/1\.1 4\d\d ", path)
            self.assertNotIn("root:", answer, path)

        # Requests that are not HTTP, or too large, are refused as such.
        self.assertRegex(self.kit.raw(b"NONSENSE\r\n\r\n"), r"^HTTP/1\.1 400 ")
        self.assertRegex(self.kit.raw(b"GET /" + b"a" * 9000 + b" HTTP/1.1\r\nHost: x\r\n\r\n"), r"^HTTP/1\.1 4\d\d ")
        status, _ = self.control("x" * (65 * 1024))
        self.assertEqual(status, 413)

        # Controls that are not controls.
        watcher = self.driver.execute_script("return window.kitField.watcher;")
        for body, status in ((b"{not json", 400), (b"[1, 2]", 400),
                             (json.dumps({"watcher": watcher, "control": "warp", "factor": 9}), 400),
                             (json.dumps({"watcher": watcher, "control": "knob", "detents": 1e9}), 400),
                             (json.dumps({"watcher": watcher, "control": "knob", "detents": "1"}), 400),
                             (json.dumps({"watcher": watcher, "control": "pause", "on": True, "also": 1}), 400),
                             (json.dumps({"watcher": "0" * 32, "control": "press"}), 403)):
            answer_status, answer = self.control(body)
            self.assertEqual(answer_status, status, body)
            self.assertIn("error", json.loads(answer), body)
        self.assertEqual(self.control(json.dumps({"watcher": watcher, "control": "press"}), "text/plain")[0], 415)

        # Too many watchers: the page and two streams fill the field; one more is told to come back.
        streams = [EventStream(self.kit), EventStream(self.kit)]
        self.assertEqual([s.status for s in streams], [200, 200])
        refused = EventStream(self.kit)
        self.assertEqual(refused.status, 429)
        refused.close()
        # Watchers that go away mid-stream leave their places free.
        for stream in streams:
            stream.close()
        wait_for("the streams' places to come free", lambda: self.kit.status()["watchers"] == 1)

        # The field goes on: frames still come to the page, and its controls still work.
        wait_for("the field to go on", lambda: self.kit.status()["time"] > before["time"] + 1.0)
        seq = self.screens.canvas()["seq"]
        wait_for("new frames on the page", lambda: self.screens.canvas()["seq"] > seq)
        self.click("away")
        wait_for("the walk away", lambda: page_text(self.driver, "distance") == "40 m")
        self.assertEqual(self.kit.process.poll(), None)


class Scenario(FieldTest):
    kit_args = ("--speed", "4")

    SCRIPT = ("0s      distance 20\n"
              "3s      expect text \"DIGITAL\" within 1s\n"
              "+0s     expect text \"GROUND\" within 1s\n"
              "4s      expect text \"LANDED\" within 200ms\n")

    def line(self, number):
        return self.driver.find_element(By.CSS_SELECTOR, f"#run-lines li[data-line='{number}']")

    def marked(self, number, mark):
        found = self.driver.find_elements(By.CSS_SELECTOR, f"#run-lines:not([hidden]) li[data-line='{number}']")
        return bool(found) and mark in found[0].get_attribute("class").split()

    def test_a_scenario_runs_with_each_expectation_against_its_line(self):
        self.until_driving()
        # The kit's own scenarios are offered, and one loads into the editor.
        wait_for("the kit's scenarios", lambda: "default_flight" in
                 [o.get_attribute("value") for o in self.driver.find_elements(By.CSS_SELECTOR, "#bundled option")])
        self.driver.find_element(By.CSS_SELECTOR, "#bundled option[value='default_flight']").click()
        wait_for("the default flight in the editor", lambda: "lift-off" in self.driver.execute_script(
            "return document.getElementById('script').value;").lower())

        # A mistake is shown against its line, and nothing runs.
        editor = self.driver.find_element(By.ID, "script")
        editor.clear()
        editor.send_keys("0s distance 20\n2s expect colour blue\n")
        self.click("run")
        wait_for("the mistake on line 2", lambda: self.marked(2, "mistake"))
        self.assertIn("not run", page_text(self.driver, "run-summary"))

        self.click("edit")
        editor.clear()
        editor.send_keys(self.SCRIPT)
        self.click("run")
        wait_for("the run to finish", lambda: "finished" in page_text(self.driver, "run-summary"))
        for number in (2, 3):
            self.assertIn("met", self.line(number).get_attribute("class").split())
            self.assertIn("met at", self.line(number).text)
        failed = self.line(4)
        self.assertIn("failed", failed.get_attribute("class").split())
        self.assertIn('does not show "LANDED"', failed.text)
        self.assertIn("2 met, 1 failed", page_text(self.driver, "run-summary"))


class Watchers(FieldTest):
    def test_one_page_drives_while_others_watch(self):
        self.until_driving()
        other = EventStream(self.kit)
        self.addCleanup(other.close)
        take = lambda watcher, on=True: self.kit.request(  # noqa: E731
            "POST", "/api/drive", body=json.dumps({"watcher": watcher, "take": on}),
            headers={"Content-Type": "application/json"})[0]
        press = lambda watcher: self.kit.request(  # noqa: E731
            "POST", "/api/control", body=json.dumps({"watcher": watcher, "control": "press"}),
            headers={"Content-Type": "application/json"})[0]
        self.assertEqual(take(other.watcher), 409)
        self.assertEqual(press(other.watcher), 403)

        self.click("seat")  # the page gives the controls back
        wait_for("the page to let go", lambda: not driving(self.driver))
        self.assertEqual(take(other.watcher), 200)
        self.assertEqual(press(other.watcher), 204)
        wait_for("the page to see another drive",
                 lambda: "another page" in page_text(self.driver, "seat-text"))

        other.close()  # the driver goes away: the controls are free again
        wait_for("the controls to come free", lambda: not self.kit.status()["driven"])
        wait_for("the offer to take them", lambda: self.driver.find_element(By.ID, "seat").is_displayed())
        self.click("seat")
        wait_for("the page to drive again", lambda: driving(self.driver))


if __name__ == "__main__":
    unittest.main()
