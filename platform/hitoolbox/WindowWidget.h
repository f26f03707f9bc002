// The Qt widgets behind windows and controls (only platform/hitoolbox's sources include this).
#pragma once

#include "platform/hitoolbox/ToolboxInternal.h"

#include <QImage>
#include <QLineEdit>
#include <QWidget>

namespace hitoolbox {

// The top-level widget of a window: shows the window's port behind its controls, asks the
// window's handlers to draw before it paints, and presses the default and cancel buttons for a
// Return or Escape that nobody took.
class WindowWidget : public QWidget {
public:
    WindowWidget(ToolboxWindow* window, Qt::WindowFlags flags);
    void DetachFromWindow();
    // Converts the port's pixels in the area into what the window shows.
    void UpdateShown(const QRect& area);
    static QImage PortImage(GWorldPtr port);
    // The part of the port under the area (window coordinates); white outside the port.
    static QImage PortPart(GWorldPtr port, const QRect& area);
    // Converts the port's pixels in the area (port coordinates) into the image, whose top left
    // stands for the port's point `origin`.
    static void ConvertPort(GWorldPtr port, const QRect& area, QImage& image,
                            QPoint origin = QPoint(0, 0));

protected:
    void paintEvent(QPaintEvent* paint) override;
    void keyPressEvent(QKeyEvent* key) override;

private:
    ToolboxWindow* window_;
    QImage shown_; // the port as last converted
};

// An edit field: typed keys pass the control's key filter before they reach the text, and a
// click into the field is a control hit.
class EditWidget : public QLineEdit {
public:
    EditWidget(ToolboxControl* control, QWidget* parent);
    void Detach() { control_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* key) override;
    void mousePressEvent(QMouseEvent* mouse) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ToolboxControl* control_;
};

// A user pane: its draw procedure draws into the window's port, and the pane shows that part
// of the port.
class UserPaneWidget : public QWidget {
public:
    UserPaneWidget(ToolboxControl* control, QWidget* parent);
    void Detach() { control_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* paint) override;
    void mousePressEvent(QMouseEvent* mouse) override;

private:
    ToolboxControl* control_;
};

} // namespace hitoolbox
