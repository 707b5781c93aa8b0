// The skin's pictures, drawn with QPainter at the requested device pixel ratio so they stay
// crisp on a 2x screen. Each picture has a fixed logical size; the image carries the ratio.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

namespace SkinPictures {

enum class Picture {
  TitleBar,   // 30 x 28 dark-grey gradient, stretched across the title bar
  ToolBar,    // 20 x 50 grey-brown gradient with light lines at its foot, stretched
  TitleMark,  // 135 x 16 product title mark
  Minimise,   // 12 x 10
  Maximise,   // 12 x 10
  Close,      // 11 x 10
  Logo,       // 292 x 50
  Reload,     // 17 x 11 two circling arrows
};

// Colours the skin is built from.
inline constexpr QColor PanelColour{63, 61, 60};
inline constexpr QColor FrameColour{80, 80, 80};
inline constexpr QColor TitleBarColour{60, 61, 63};
inline constexpr QColor ToolBarColour{115, 108, 93};
inline constexpr QColor SymbolColour{214, 214, 214};

// The picture's size in logical pixels.
QSize LogicalSize(Picture picture);

// The picture drawn for a screen of the given device pixel ratio (>= 1). Pixel size is the
// logical size times the ratio, rounded up; transparent where the picture draws nothing.
QImage Draw(Picture picture, qreal devicePixelRatio);

// Same, drawn to a width other than the picture's own (the stretched bars): a vertical
// gradient keeps its rows, so it is drawn at the target width instead of being scaled.
QImage DrawStretched(Picture picture, QSize logicalSize, qreal devicePixelRatio);

}  // namespace SkinPictures
