// Register blocks of the virtual chip: one set per firmware image, owned by the
// virtual microcontroller that is active in it.
#pragma once

extern NVIC_Type simNvic;
extern SCB_Type simScb;
extern SysTick_Type simSysTick;
extern RCC_TypeDef simRcc;
extern FLASH_TypeDef simFlash;
extern AFIO_TypeDef simAfio;
extern EXTI_TypeDef simExti;
extern GPIO_TypeDef simGpioA;
extern GPIO_TypeDef simGpioB;
extern GPIO_TypeDef simGpioC;
extern GPIO_TypeDef simGpioD;
extern TIM_TypeDef simTim1;
extern TIM_TypeDef simTim2;
extern TIM_TypeDef simTim3;
extern TIM_TypeDef simTim4;
extern SPI_TypeDef simSpi1;
extern SPI_TypeDef simSpi2;
extern ADC_TypeDef simAdc1;
extern USART_TypeDef simUsart1;
extern USART_TypeDef simUsart2;
extern USART_TypeDef simUsart3;

// NOLINTBEGIN(cppcoreguidelines-macro-usage,readability-identifier-naming): the manual's instance names
#define NVIC (&simNvic)
#define SCB (&simScb)
#define SysTick (&simSysTick)
#define RCC (&simRcc)
#define FLASH (&simFlash)
#define AFIO (&simAfio)
#define EXTI (&simExti)
#define GPIOA (&simGpioA)
#define GPIOB (&simGpioB)
#define GPIOC (&simGpioC)
#define GPIOD (&simGpioD)
#define TIM1 (&simTim1)
#define TIM2 (&simTim2)
#define TIM3 (&simTim3)
#define TIM4 (&simTim4)
#define SPI1 (&simSpi1)
#define SPI2 (&simSpi2)
#define ADC1 (&simAdc1)
#define USART1 (&simUsart1)
#define USART2 (&simUsart2)
#define USART3 (&simUsart3)
// NOLINTEND(cppcoreguidelines-macro-usage,readability-identifier-naming)
