#include "screen/advert.h"

#include "console/console.h"
#include "screen/advert_texts.h"
#include "screen/keyed.h"

namespace kestravo {

// The frame is drawn last, in fixed colours, around lines already on the
// screen: light red for the top edge and the left side, red for the right
// side and the bottom edge, as if lit from the top left. Its sides lie in
// columns 7 and 74, clear of every line.
void DrawAdvert() {
  // Each banner row fills 78 columns, so the line end after it moves to the
  // next row; the extra line end leaves row 6 blank for the frame.
  for (const auto& row : BannerRows) WriteKeyed(row.c_str(), true);
  console::LineEnd();

  for (const InfoLine& line : InfoLines) {
    console::MoveCursor(line.column, line.row);
    WriteKeyed(line.text, true);
  }

  console::MoveCursor(FrameLeft, FrameTop);
  console::SetForeground(colour::LightRed);
  console::WriteText(FrameTopEdge.c_str());
  console::LineEnd();

  for (int k = 0; k < 5; ++k) {
    console::SetForeground(colour::LightRed);
    console::MoveCursor(FrameLeft, FrameTop + 1 + k);
    console::WriteChar(FrameSide);
    console::SetForeground(colour::Red);
    console::MoveCursor(FrameRight, FrameTop + 1 + k);
    console::WriteChar(FrameSide);
  }

  // From just right of the last side to the start of row 12; the bottom
  // edge ends without a line end, the cursor after its corner.
  console::LineEnd();
  console::SetForeground(colour::LightRed);
  console::WriteText(FrameBottomLeft.c_str());
  console::SetForeground(colour::Red);
  console::WriteText(FrameBottomRest.c_str());
}

}  // namespace kestravo
