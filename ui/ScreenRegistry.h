#pragma once
// Registers every screen's nibs with their controllers and the ui's own view
// classes that nibs name. Called at start and by the check of every nib.
// Each screen adds its own line to ScreenRegistry.cpp.

void registerScreens();
