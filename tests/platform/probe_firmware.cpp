/*
 * Small firmware routines that wait, poll, count or draw, each in a different way, and show their
 * outcome on output pins. Most begin with startPortA, which makes PA4 and PA6 outputs and PA5 a
 * pulled-down input. PA4 typically marks the end of a wait or the parity of a pass count, while
 * PA6 stays high for the length of the work being timed. Several routines stop SysTick, so that no
 * tick interrupt writes RAM or ends their loop. The loops differ in where they keep their state:
 * in globals, on the stack, in a register, or nowhere.
 */
#include "probe_firmware.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "digital_screen.h"
#include "display.h"
#include "ssd1306.h"
#include "stm32f1xx_hal.h"

namespace {

constexpr int kDebounceReadings = 1000;
constexpr uint32_t kDebounceTimeoutMs = 100;
constexpr uint32_t kWaitTimeoutMs = 2000;
constexpr uint32_t kSpiTimeoutMs = 100;

// Written by the interrupt handler and read by the main loop; without volatile the compiler could
// read it once and spin for ever.
volatile bool edgeSeen = false;
uint8_t passCount = 0;
std::array<uint8_t, 32> passLog{};
volatile std::size_t passLogBytes = passLog.size();  // read at run time: memset stays a call

void configure(uint16_t pins, uint32_t mode, uint32_t pull) {
  GPIO_InitTypeDef init{};
  init.Pin = pins;
  init.Mode = mode;
  init.Pull = pull;
  init.Speed = GPIO_SPEED_FREQ_LOW;
  HAL_GPIO_Init(GPIOA, &init);
}

void startPortA() {
  __HAL_RCC_GPIOA_CLK_ENABLE();
  configure(GPIO_PIN_4 | GPIO_PIN_6, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL);
  configure(GPIO_PIN_5, GPIO_MODE_INPUT, GPIO_PULLDOWN);
}

}  // namespace

extern "C" void EXTI3_IRQHandler(void) {
  edgeSeen = true;
  HAL_GPIO_EXTI_IRQHandler(GPIO_PIN_3);
}

// Out of line, as a board's own handler is, called from every set-up step.
[[noreturn, gnu::noinline]] void _Error_Handler(const char* /*file*/,  // NOLINT(bugprone-reserved-identifier)
                                                int /*line*/) {
  for (;;) {
  }
}

void probeWaitForEdgeFlag() {
  // Cleared before the interrupt is enabled, so that an edge arriving straight afterwards is not
  // wiped out.
  edgeSeen = false;
  startPortA();
  configure(GPIO_PIN_3, GPIO_MODE_IT_RISING, GPIO_NOPULL);
  HAL_NVIC_EnableIRQ(EXTI3_IRQn);
  while (!edgeSeen) {
  }
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
}

void probeFailedSetUp() {
  RCC_OscInitTypeDef osc{};
  osc.OscillatorType = RCC_OSCILLATORTYPE_HSE;
  osc.HSEState = RCC_HSE_ON;
  // Without a crystal the HAL call times out and control stays in the endless loop of
  // _Error_Handler. With one, the routine simply returns.
  if (HAL_RCC_OscConfig(&osc) != HAL_OK) {
    _Error_Handler(__FILE__, __LINE__);
  }
}

void probeDebounce() {
  startPortA();
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_6, GPIO_PIN_SET);
  const uint32_t start = HAL_GetTick();
  int stable = 0;
  // Ends after 1000 high readings in a row or after 100 ms. The unsigned difference holds across a
  // wrap of the tick: from 0xFFFFFFF0 to 0x10 is 32.
  while (stable < kDebounceReadings && HAL_GetTick() - start < kDebounceTimeoutMs) {
    // One low reading throws away the whole run, so 999 highs and a low start again from 0.
    stable = HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_5) == GPIO_PIN_SET ? stable + 1 : 0;
  }
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_6, GPIO_PIN_RESET);
}

void probeWaitWithTimeOut() {
  startPortA();
  SysTick->CTRL = 0;  // no tick interrupt: nothing but the edge ends the wait
  const uint32_t start = HAL_GetTick();
  if (HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_5) == GPIO_PIN_RESET) {  // high already: nothing to wait for
    // With SysTick stopped the tick stays at `start`, the difference stays 0 and the timeout
    // cannot expire. The loop changes no variable of its own.
    while (HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_5) == GPIO_PIN_RESET && HAL_GetTick() - start < kWaitTimeoutMs) {
    }
  }
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
}

void probeFollowTheTick() {
  startPortA();
  uint32_t last = HAL_GetTick();
  GPIO_PinState level = GPIO_PIN_RESET;
  for (int seen = 0; seen < kTicksFollowed;) {
    const uint32_t now = HAL_GetTick();
    // Counts changes seen, not ticks elapsed: a jump of two between reads toggles PA4 once. The
    // first change drives it high.
    if (now != last) {
      last = now;
      ++seen;
      level = level == GPIO_PIN_SET ? GPIO_PIN_RESET : GPIO_PIN_SET;
      HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, level);
    }
  }
}

void probePollDeviceFlag(SPI_HandleTypeDef& spi, bool raisePb11WithTheSelect) {
  __HAL_RCC_GPIOB_CLK_ENABLE();
  // Set before the pin becomes an output, so that PB0 starts high and does not dip low during
  // set-up.
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_0, GPIO_PIN_SET);
  GPIO_InitTypeDef init{};
  init.Pin = GPIO_PIN_0 | GPIO_PIN_1 | GPIO_PIN_11;
  init.Mode = GPIO_MODE_OUTPUT_PP;
  init.Speed = GPIO_SPEED_FREQ_HIGH;
  HAL_GPIO_Init(GPIOB, &init);
  const uint32_t start = HAL_GetTick();
  while (HAL_GetTick() - start < kWaitTimeoutMs) {
    std::array<uint8_t, 2> out{0x28, 0};
    std::array<uint8_t, 2> in{};
    HAL_GPIO_WritePin(GPIOB, GPIO_PIN_0, GPIO_PIN_RESET);
    HAL_SPI_TransmitReceive(&spi, out.data(), in.data(), 2, kSpiTimeoutMs);
    // Ends the transfer by raising PB0. When asked, PB11 goes up in the same register write, so
    // both pins change together; nothing here lowers it again.
    HAL_GPIO_WritePin(GPIOB, raisePb11WithTheSelect ? GPIO_PIN_0 | GPIO_PIN_11 : GPIO_PIN_0, GPIO_PIN_SET);
    if ((in[1] & 0x08U) != 0U) {
      break;
    }
  }
  // Reached both when the flag bit was seen and when 2000 ms ran out, so PB1 marks the end of
  // polling, not its success.
  HAL_GPIO_WritePin(GPIOB, GPIO_PIN_1, GPIO_PIN_SET);
}

void probeCountInRam() {
  startPortA();
  SysTick->CTRL = 0;
  while (HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_5) == GPIO_PIN_RESET) {
    ++passCount;
  }
  // The count wraps at 256, which is even, so the parity survives: 301 passes leave 45, still odd.
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, (passCount & 1U) != 0U ? GPIO_PIN_SET : GPIO_PIN_RESET);
}

void probeCountInRamThroughTheLibrary() {
  startPortA();
  SysTick->CTRL = 0;
  while (HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_5) == GPIO_PIN_RESET) {
    // Each pass fills the log with its first byte plus one, so the bytes stay equal and byte 0
    // holds the pass count modulo 256.
    std::memset(passLog.data(), passLog[0] + 1, passLogBytes);
  }
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, (passLog[0] & 1U) != 0U ? GPIO_PIN_SET : GPIO_PIN_RESET);
}

std::uint32_t tickReadPasses = 0;

void probeCountInRamReadingTheTick() {
  startPortA();
  SysTick->CTRL = 0;
  const uint32_t start = HAL_GetTick();
  // The tick is compared first, so a pass is counted only while it has not moved. With SysTick
  // stopped, the count is what ends the loop.
  while (HAL_GetTick() == start && ++tickReadPasses != kTickReadPasses) {
  }
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
}

void probeCountOnTheStackReadingTheTick() {
  startPortA();
  SysTick->CTRL = 0;
  volatile std::uint32_t count = 0;  // in memory, in this frame
  const uint32_t start = HAL_GetTick();
  while (HAL_GetTick() == start && count != kTickReadPasses) {
    count = count + 1U;
  }
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, GPIO_PIN_SET);
}

void probeCountOnTheStack() {
  startPortA();
  SysTick->CTRL = 0;
  volatile uint8_t count = 0;  // in memory, in this frame
  // Reads the register directly, so the loop makes no HAL call and its one memory write is to
  // `count`.
  while ((GPIOA->IDR & GPIO_PIN_5) == 0U) {
    count = static_cast<uint8_t>(count + 1U);
  }
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, (count & 1U) != 0U ? GPIO_PIN_SET : GPIO_PIN_RESET);
}

namespace {

// The registers a call must keep (but the frame pointer, which some builds keep)
// are pushed on entry and cleared before the pin is read: whatever the caller keeps
// in them is then only in those pushes.
__attribute__((noinline)) bool pa5HighWithKeptRegistersCleared() {
#if defined(__x86_64__)
  // Naming the registers as clobbered makes the compiler save them on entry and restore them on
  // return, which is why the caller's values survive the clearing.
  asm volatile(
      "xorl %%ebx, %%ebx\n\txorl %%r12d, %%r12d\n\txorl %%r13d, %%r13d\n\t"
      "xorl %%r14d, %%r14d\n\txorl %%r15d, %%r15d" ::
          : "rbx", "r12", "r13", "r14", "r15");
#endif
  return (GPIOA->IDR & GPIO_PIN_5) != 0U;
}

}  // namespace

void probeCountPushedByACall() {
  startPortA();
  SysTick->CTRL = 0;
  uint8_t count = 0;  // kept in a register across the call
  // `count` can change between calls while the loop itself stores nothing; its value reaches
  // memory through the callee's pushes.
  while (!pa5HighWithKeptRegistersCleared()) {
    count = static_cast<uint8_t>(count + 1U);
  }
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_4, (count & 1U) != 0U ? GPIO_PIN_SET : GPIO_PIN_RESET);
}

void probeDrawScreen() {
  startPortA();
  ssd1306SetPixelMode(dispGetSSD1306(), SSD1306PixelSet);  // as the display's set-up leaves it
  benchFillHistory();
  // Raised after the history is filled, so the pulse on PA6 spans the drawing alone.
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_6, GPIO_PIN_SET);
  benchDrawDigitalScreen();
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_6, GPIO_PIN_RESET);
}
