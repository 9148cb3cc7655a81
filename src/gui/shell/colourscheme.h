#pragma once

#include <QColor>

class QComboBox;
class QWidget;

namespace sp {

// The main window's colours: menus, tool buttons and the two setting boxes of the target
// tool bar.
class ColourScheme final
{
public:
    ColourScheme() = delete;

    static QColor highlight() { return {237, 128, 128}; }
    static QColor frame() { return {168, 4, 4}; }
    static QColor menuBackground() { return {246, 246, 246}; }
    static QColor iconBar() { return {233, 238, 238}; }
    static QColor notDefault() { return {252, 247, 186}; }

    // Menus and the tool buttons below `window`.
    static void apply(QWidget *window);
    // The association and stock update boxes: one colour for index 0, another otherwise.
    static void paintIndexBox(QComboBox *box, int index);
    static QColor indexBoxColour(int index) { return index != 0 ? notDefault() : highlight(); }
};

} // namespace sp
