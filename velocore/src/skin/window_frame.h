// The frameless main window's own frame: no system caption or border, a 1-pixel line on
// the left, right and bottom, the maximise toggle to the primary screen's work area and
// back, and moving the window from its own title bar.
//
// Shadow: the window stays opaque and leaves the shadow to the window manager or
// compositor where it draws one. A shadow painted by the program would need a translucent
// window, and a web view inside one renders black on some systems.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

class TWindowFrame : public QObject {
  Q_OBJECT
 public:
  static constexpr int StartWidth = 1058;
  static constexpr int StartHeight = 745;

  // Makes `form` a frameless top-level window with the program's caption, its start size at
  // the top-left of the primary screen's work area, the button-face background and its
  // inner margin (1 on the left, right and bottom; the form's layout, if it has one, takes
  // it). Call before the form is first shown.
  explicit TWindowFrame(QWidget& form);

  static QString Caption();

  // Paints the 1-pixel frame (called for every paint of the form).
  void FormPaint();
  // The form changed size: repaint all of it so the frame follows the new edges.
  void FormResize();

  // Maximised to the primary screen's work area, or back to the bounds it had before.
  void ToggleMaximise();
  bool IsMaximised() const;
  // The bounds the next restore returns to (valid while maximised).
  QRect RestoreBounds() const { return FRestoreBounds; }

  // Moving the window by its title bar. A press arms the move; the first movement of the
  // held button hands it to the window manager's own move or, where it offers none, starts
  // a move that follows DragTo() until EndMove(). Handing it over on the press itself
  // lets the window manager's move loop swallow a quick click, and with it the second
  // press of a double click.
  void BeginMove(QPoint globalPress);
  void DragTo(QPoint globalPosition);
  void EndMove();
  bool ManualMoveActive() const { return FMove == Move::Manual; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& FForm;
  QRect FRestoreBounds;
  enum class Move { None, Armed, System, Manual };
  Move FMove = Move::None;
  QPoint FPressOffset;  // from the window's top-left to the press
};
