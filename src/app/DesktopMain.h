#pragma once
// The desktop program: the main routine with the Qt front end (window, message boxes, the Qt
// main-thread dispatcher). "--headless" runs without opening the window system.
int KordavexDesktopMain(int argc, char** argv);
