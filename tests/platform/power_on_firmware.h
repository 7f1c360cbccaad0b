/*
 * Shares two globals whose values show what a power-on leaves.
 */
#pragma once

extern int powerOnCounter;
extern int powerOnZeroed;
