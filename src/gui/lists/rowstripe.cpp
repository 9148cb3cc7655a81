#include "gui/lists/rowstripe.h"

namespace sp {

QColor SetFillColor(int rowIndex)
{
    static constexpr QRgb kStripe[6] = {0xF0FFF0, 0xFFFFF0, 0xFFF0F0, 0xF0FFFF, 0xF0F0FF, 0xFFF0FF};
    const int i = rowIndex % 6;
    return QColor(kStripe[i < 0 ? i + 6 : i]);
}

} // namespace sp
