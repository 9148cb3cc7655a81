#include "core/base/timing.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cmath>

namespace sp {

namespace {

double scaleFromEnvironment()
{
    bool ok = false;
    const double value = qEnvironmentVariable("STOCKPILOT_TEST_TIMESCALE").toDouble(&ok);
    return ok && value > 0 ? value : 1.0;
}

std::atomic<double> &currentScale()
{
    static std::atomic<double> scale{scaleFromEnvironment()};
    return scale;
}

} // namespace

int Timing::ms(int nominalMs)
{
    if (nominalMs <= 0)
        return 0;
    const double scaled = std::round(nominalMs * scale());
    return scaled < 1.0 ? 1 : static_cast<int>(scaled);
}

double Timing::scale()
{
    return currentScale().load();
}

void Timing::setScale(double scale)
{
    currentScale().store(scale > 0 ? scale : 1.0);
}

} // namespace sp
