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

    // Menus and the tool buttons below `window`.
    static void apply(QWidget *window);
    // The association and stock update boxes: one colour for index 0, another otherwise.
    static void paintIndexBox(QComboBox *box, int index);
    static QColor indexBoxColour(int index)
    {
        return fromTColor(index != 0 ? kIndexBoxOther : kIndexBoxZero);
    }

    // The two box colours are Windows colour integers (COLORREF / TColor, 0x00BBGGRR): red is
    // the low byte, blue the third, the reverse of how 0xRRGGBB reads. 8421613 = 0x8080ED is
    // RGB(237,128,128); 12253180 = 0xBAF7FC is RGB(252,247,186).
    static constexpr quint32 kIndexBoxZero = 8421613;
    static constexpr quint32 kIndexBoxOther = 12253180;
    static QColor fromTColor(quint32 value)
    {
        return {int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff)};
    }
};

} // namespace sp
