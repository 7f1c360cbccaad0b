// How the controller's row (COM) and column (segment) drivers put its display RAM
// onto the locator's glass, and so what a viewer sees: row 0 at the top.
#pragma once

#include "devices/panel_picture.h"
#include "devices/ssd1306_controller.h"

namespace kit {

PanelPicture viewOf(const ControllerRegisters& registers, const Ssd1306Controller::Ram& ram);

}  // namespace kit
