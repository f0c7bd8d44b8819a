// The graphics controller state that the program set, for putting it back
// after a mouse driver call (video.cpp).
#pragma once

// Writes every graphics controller register that the program wrote since the
// last mode set back to the value it wrote, and the index register last.
void gc_restore(void);
