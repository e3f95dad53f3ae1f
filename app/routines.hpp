#pragma once
// The application's top-level routines. None returns to a caller: each ends by entering the next
// (title screen -> idle loop; the key handlers -> idle loop, title screen or program end).
// Every statement of them begins with checkEvents(), where an armed function key takes over.

namespace calcmeter {

void showTitleScreen();  // the first routine; also entered from the info screen
void idleLoop();         // the main loop: the clock line, until a key handler takes over
void onBegin();          // F1: one benchmark run, then the idle loop
void onInfo();           // F2: the information page until the space bar, then the title screen
void onQuit();           // F10: the program ends

}  // namespace calcmeter
