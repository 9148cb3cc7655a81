#pragma once

#include <QColor>

namespace sp {

// SetFillColor: the six-colour stripe of the list views by row index.
QColor SetFillColor(int rowIndex);

} // namespace sp
