"""The web field's latency at real time: from the end of a frame in the simulation
(the wall instant at which the field's clock passed it) to the canvas showing it in
headless chromium, over a stretch of the locator's digital mode; then the same with
more pages watching, and how far the field's clock got in each stretch.

  KIT_PROGRAM=build/host/tools/kit/kit KIT_SOURCE_DIR=. python3 bench/web_latency.py [SECONDS]

Prints figures only; it passes or fails nothing."""

import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from kit_page import EventStream, Kit, Screens, browser, close_browser, wait_for  # noqa: E402

AIM_MS = 50.0


def figures(name, values):
    values = sorted(values)
    if not values:
        print(f"  {name}: no frames")
        return
    p95 = values[min(len(values) - 1, int(0.95 * len(values)))]
    print(f"  {name}: median {statistics.median(values):.1f} ms, 95th percentile {p95:.1f} ms, "
          f"worst {values[-1]:.1f} ms over {len(values)} screens")


def stretch(kit, driver, seconds, label):
    driver.execute_script("window.kitField.latencies.length = 0;")
    start_wall = time.monotonic()
    start_virtual = kit.status()["time"]
    time.sleep(seconds)
    end_virtual = kit.status()["time"]
    wall = time.monotonic() - start_wall
    entries = driver.execute_script("return window.kitField.latencies.filter(e => e.paintedMs !== null);")
    entries = [e for e in entries if e["frameEndMs"] > 0]
    print(f"{label}: the field's clock ran {end_virtual - start_virtual:.2f} virtual s in {wall:.2f} wall s")
    figures("frame's end to the canvas drawn", [e["drawnMs"] - e["frameEndMs"] for e in entries])
    figures("frame's end to the next paint  ", [e["paintedMs"] - e["frameEndMs"] for e in entries])
    figures("published to the canvas drawn  ", [e["drawnMs"] - e["publishedMs"] for e in entries])
    painted = sorted(e["paintedMs"] - e["frameEndMs"] for e in entries)
    if painted:
        p95 = painted[min(len(painted) - 1, int(0.95 * len(painted)))]
        print(f"  aim: under {AIM_MS:.0f} ms to the paint: 95th percentile {'meets' if p95 < AIM_MS else 'MISSES'} it")


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 15.0
    kit = Kit("--watchers", "32")
    driver = browser()
    try:
        driver.get(kit.url)
        Screens(kit, driver).showing("the digital mode", find="DIGITAL")
        stretch(kit, driver, seconds, "one page")

        # Fifteen more watchers, each reading its stream on a thread of its own.
        streams = [EventStream(kit) for _ in range(15)]
        stop = threading.Event()

        def read(stream):
            try:
                while not stop.is_set():
                    stream.next_event("frame")
            except Exception:  # noqa: BLE001 - the stream closed as the bench ended
                pass
        threads = [threading.Thread(target=read, args=(s,), daemon=True) for s in streams]
        for thread in threads:
            thread.start()
        wait_for("the watchers", lambda: kit.status()["watchers"] == 16)
        stretch(kit, driver, seconds, "one page and fifteen more watchers")
        stop.set()
        for stream in streams:
            stream.close()
    finally:
        close_browser(driver)
        kit.stop()


if __name__ == "__main__":
    main()
