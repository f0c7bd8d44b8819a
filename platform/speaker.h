// PC speaker and millisecond delay.
#pragma once
#include <stdint.h>

void spk_sound(uint16_t hz);  // starts a square-wave tone of hz Hz
void spk_nosound(void);       // silences the speaker
void delay_ms(uint16_t ms);   // waits ms milliseconds
