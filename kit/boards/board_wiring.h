// How each board wires the chip's pins, for the boards themselves and for what
// watches them from outside (the waveforms, the soak's timelines): written once, so
// that a board rewired is rewired everywhere. Pin names only, no chip classes.
#pragma once

#include "vchip/pin.h"

namespace kit::wiring {

// Both boards' radio module.
inline constexpr vchip::Pin kRadioChipSelect = vchip::pa(4);
inline constexpr vchip::Pin kRadioReset = vchip::pb(1);
inline constexpr vchip::Pin kRadioDio2 = vchip::pb(0);

namespace beacon {
inline constexpr vchip::Pin kLed = vchip::pc(13);
inline constexpr vchip::Pin kBuzzer = vchip::pb(14);
inline constexpr vchip::Pin kAnalogEnable = vchip::pb(12);
inline constexpr vchip::Pin kAnalogData = vchip::pa(9);
inline constexpr vchip::Pin kLiftOff = vchip::pb(13);
}  // namespace beacon

namespace locator {
inline constexpr vchip::Pin kLed = vchip::pc(13);
inline constexpr vchip::Pin kPiezo = vchip::pa(15);
inline constexpr vchip::Pin kAnalogLevel = vchip::pa(0);
inline constexpr vchip::Pin kAnalogGainControl = vchip::pa(1);
inline constexpr vchip::Pin kButton = vchip::pb(5);
inline constexpr vchip::Pin kEncoderA = vchip::pb(6);
inline constexpr vchip::Pin kEncoderB = vchip::pb(7);
inline constexpr vchip::Pin kDisplayChipSelect = vchip::pa(8);
inline constexpr vchip::Pin kDisplayDataCommand = vchip::pa(9);
inline constexpr vchip::Pin kDisplayReset = vchip::pa(10);
}  // namespace locator

}  // namespace kit::wiring
