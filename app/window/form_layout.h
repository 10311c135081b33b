// The main window's layout in pixels, client coordinates of the form (origin
// top left), in one place for the window and for its tests:
//
//   +--------------------------------------------------+ FormTop
//   | Panel1: the title strip (TitleHeight)            |
//   +------------+-------------------------------------+
//   | Panel2     | Panel3: the drawing panel           |
//   | (StripWidth)| (the rest)                         |
//   |  lamp choice                                     |
//   |  Create / Save / Load                            |
//   |  progress bar, Cancel (while computing)          |
//   |  status line                                     |
//   +------------+-------------------------------------+
#pragma once

#include "app/commands/preview.h"


namespace layout {

constexpr int FormLeft = 70, FormTop = 23;  // screen position
constexpr int TitleHeight = 33;  // Panel1
constexpr int StripWidth = 209;  // Panel2
// The drawing panel opens at the size of the headless preview, so that the
// preview is what the window shows.
constexpr int DrawWidth = PreviewWidth;
constexpr int DrawHeight = PreviewHeight;
constexpr int FormWidth = StripWidth + DrawWidth, FormHeight = TitleHeight + DrawHeight;
constexpr int FontSize = 11;     // pixels
// A caption that does not fit its control at FontSize is drawn smaller, down
// to MinFontSize, keeping CaptionMargin pixels free on each side.
constexpr int MinFontSize = 9;
constexpr int CaptionMargin = 2;

// Controls inside Panel2, relative to its top left corner.
constexpr int ControlLeft = 8, ControlWidth = 193;
constexpr int RadioTop = 8, RadioHeight = 57;
constexpr int RadioItemLeft = ControlLeft + 8, RadioItemWidth = ControlWidth - 16;
constexpr int RadioItemTop = RadioTop + 15, RadioItemHeight = 19, RadioItemGap = 1;
constexpr int RadioMarkWidth = 20;  // the round mark left of an item's caption
constexpr int ButtonHeight = 25;
constexpr int Button1Top = 72, Button2Top = 104, Button3Top = 136;
constexpr int ProgressTop = 172, ProgressHeight = 18;
constexpr int CancelTop = 196;
constexpr int StatusTop = 232, StatusHeight = 200;

}  // namespace layout
