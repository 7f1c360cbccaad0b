#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz targets that run on the virtual chip into
fuzz/corpus/<target>/seed-<name>, in each target's input layout (see the target's
source). The fuzzer grows the corpus from them; `make fuzz` keeps what it found."""
import os
import sys

GROUND = [6] + list(b"GROUND")
LIFT_OFF = [8] + list(b"LIFT-OFF")

# digital_pass: selections (sound, blink, timeout, payload; 0 is on, timeouts 50,
# 100, 250, 500, 750, 1000 ms), the tick word, two strengths, then frames of
# [fault byte (224 up: a fault kind and length follow)] spacing strength length fifo.
RADIO_STALL, DISPLAY_STALL, MISO_FLIPPED, MISO_LATE, RADIO_DEAD, FLAGS_STUCK = range(6)


def frame(fifo, spacing=0, strength=0, fault=None):
    out = [0] if fault is None else [224, fault[0], fault[1]]
    return out + [spacing, strength, len(fifo)] + list(fifo)


def pause(ms):
    return 192 + ms // 20


def digital(settings=(0, 0, 3, 0), tick=0, levels=(134, 120), frames=()):
    out = list(settings) + [tick & 0xFF, tick >> 8] + list(levels)
    for f in frames:
        out += f
    return bytes(out)


DIGITAL = {
    "ground_every_pass": digital(frames=[frame(GROUND, strength=i % 2) for i in range(20)]),
    "length_byte_lies": digital(frames=[frame([3] + list(b"GROUNDXY"), strength=i % 2) for i in range(6)]
                                + [frame([70] + list(b"LIFT-OFF"))]),
    "sixty_four_bytes": digital(frames=[frame([64] + list(range(33, 97)) + [1], strength=1), frame([64] + list(range(40, 105)))]),
    "zero_bytes_and_codes_without_glyphs": digital(frames=[frame([8, 65, 0, 66, 67, 68, 69, 70, 71]),
                                                          frame([6, 1, 126, 127, 200, 31, 125], strength=1)]),
    "timeouts_each": digital(settings=(0, 0, 2, 0), frames=[frame(GROUND, spacing=pause(p), strength=i % 2)
                                                             for i, p in enumerate([300, 260, 240, 600, 1200, 20])]),
    "no_sig_after_a_second": digital(settings=(0, 1, 5, 0), frames=[frame(LIFT_OFF), frame(LIFT_OFF, spacing=pause(1260)),
                                                                    frame(GROUND, spacing=pause(1100), strength=1)]),
    "settings_off": digital(settings=(1, 1, 0, 1), frames=[frame(GROUND, strength=i % 2) for i in range(6)]
                            + [frame(GROUND, spacing=pause(200))]),
    "across_the_tick_wrap": digital(tick=200, frames=[frame(GROUND, strength=i % 2) for i in range(30)]
                                    + [frame(GROUND, spacing=pause(700))]),
    "radio_bus_stall": digital(frames=[frame(GROUND)] * 3 + [frame(GROUND, fault=(RADIO_STALL, 199))]
                               + [frame(GROUND, strength=i % 2) for i in range(40)]),
    "display_bus_stall": digital(frames=[frame(GROUND)] * 3 + [frame(GROUND, fault=(DISPLAY_STALL, 119))]
                                 + [frame(GROUND, strength=i % 2) for i in range(30)]),
    "bits_flipped_then_late": digital(frames=[frame(GROUND, fault=(MISO_FLIPPED + 6 * 3, 50))]
                                      + [frame(GROUND)] * 10 + [frame(LIFT_OFF, fault=(MISO_LATE, 50))]
                                      + [frame(GROUND, strength=i % 2) for i in range(30)]),
    "radio_dead_and_flags_stuck": digital(frames=[frame(GROUND, fault=(RADIO_DEAD, 100))] + [frame(GROUND)] * 10
                                          + [frame(GROUND, fault=(FLAGS_STUCK + 6 * 2, 30))]
                                          + [frame(GROUND, strength=i % 2) for i in range(30)]),
}

# radio_receive: the module's fault bits, then operations of kind (0 straight, 1
# while listening, 2 none) asked strength crc length fifo [fault byte (192 up: the
# fault's kind, its length follows)].
def op(kind, fifo, asked=64, rssi=140, crc=1, fault=None):
    out = [kind, asked, rssi, crc, len(fifo)] + list(fifo)
    return out + ([0] if fault is None else [192 + fault[0], fault[1]])


RADIO = {
    "ground_direct": bytes([0] + op(0, GROUND) + op(0, LIFT_OFF)),
    "caught_while_listening": bytes([0] + op(1, GROUND, rssi=40) + op(0, GROUND)),
    "short_buffer": bytes([0] + op(0, GROUND, asked=3) + op(0, [64] + list(range(64)) + [7], asked=200)),
    "never_ready_never_sent": bytes([3] + op(0, GROUND) + op(1, GROUND)),
    "dead_module": bytes([12] + op(0, GROUND) + op(1, GROUND)),
    "stuck_not_empty": bytes([8] + op(0, [66] + [0x55] * 65, asked=255)),
    "bus_stall_in_a_receive": bytes([0] + op(0, GROUND, fault=(RADIO_STALL, 150)) + op(0, GROUND) + op(0, GROUND)),
    "bus_stall_in_a_send": bytes([0] + op(1, GROUND, fault=(RADIO_STALL, 60)) + op(0, GROUND)),
    "bits_flipped_late_dead": bytes([0] + op(0, GROUND, fault=(MISO_FLIPPED + 12, 20)) + op(0, GROUND, fault=(MISO_LATE, 20))
                                    + op(1, GROUND, fault=(RADIO_DEAD, 20)) + op(0, GROUND)),
}

# menu_keys: the menu (odd: analog), a selection per item, then events of kind
# (0 clockwise, 1 anticlockwise, 2 press, 3 pause) and amount.
MENU = {
    "spin_both_ways": bytes([0, 0, 0, 0, 0, 0, 0] + [0, 40, 1, 40, 0, 7, 1, 255]),
    "edit_each_setting": bytes([0, 0, 0, 0, 0, 0, 0] + [0, 4, 2, 40, 0, 4, 2, 40, 3, 100, 0, 4, 2, 40, 2, 40]),
    "analog_long_hold": bytes([1, 0, 0, 0, 0, 0, 0] + [2, 255, 0, 12, 2, 40, 1, 200, 2, 40]),
    "bouncy_fast_turns": bytes([0, 1, 1, 1, 1, 1, 1] + [0, 0xC7, 1, 0xC7, 0, 0x47, 2, 20]),
}


def write(target, seeds):
    folder = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    write("digital_pass", DIGITAL)
    write("radio_receive", RADIO)
    write("menu_keys", MENU)
    sys.exit(0)
