#pragma once

// The program's title line: the window's caption, the top strip's text and
// the title of every message box.
extern const char* const AppTitle;
