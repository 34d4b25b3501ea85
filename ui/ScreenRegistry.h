#pragma once
// Registers every screen's nibs with their controllers and the ui's own view
// classes that nibs name. Called once at start (the application, the tests).
// A new screen adds one line to the sorted list in ScreenRegistry.cpp.

void registerScreens();
