/*
 * Sets the transmitter's two lines, both high when active; MX_GPIO_Init has to make them outputs
 * first.
 */
#include "analogBeacon.h"

#include "main.h"

void analogBeaconInit() { HAL_GPIO_WritePin(ANL_ENABLE_GPIO_Port, ANL_ENABLE_Pin, GPIO_PIN_SET); }

void analogBeaconLoop(bool transmit) {
  HAL_GPIO_WritePin(ANL_DATA_GPIO_Port, ANL_DATA_Pin, transmit ? GPIO_PIN_SET : GPIO_PIN_RESET);
}
