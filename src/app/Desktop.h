// Desktop conveniences of the window: files dropped on it and the screenshot key.
#pragma once
#include <ctime>
#include <string>

// A Drop message: takes the dropped path from the platform. A texture file (by its extension:
// .raw and the picture kinds) goes where key X's file goes; any other file replaces the object as
// key N's does, or with Shift held is merged as the next model as key M's. The strip line says
// what happened.
void HandleDrop(bool shift);
// True when a dropped file of this name is a texture rather than an object.
bool IsTextureFileName(const std::string& path);

// F10 and PrintScreen: the client area as shown goes to lumenar-YYYYMMDD-HHMMSS.png (local time)
// in the current directory; the strip line (and stderr when headless) names the file.
void WriteScreenshotKey();
// "lumenar-YYYYMMDD-HHMMSS.png" for the time, or with "-2", "-3", ... before ".png" when that file
// exists already, so that two shots in one second keep both.
std::string ScreenshotPath(const std::tm& localTime);
