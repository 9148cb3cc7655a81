#pragma once

#include <chrono>

namespace sp {

// Every interval of the program (splash, pacing timers, retry countdown, plan tick, updater
// delay) goes through here, so tests can run the same code paths with the clock scaled down.
// The scale comes from STOCKPILOT_TEST_TIMESCALE when set, 1 otherwise.
class Timing final
{
public:
    // The interval to arm a timer with for a nominal interval of `nominalMs` milliseconds.
    // A scaled interval never drops below 1 ms unless the nominal one is 0.
    static int ms(int nominalMs);
    static std::chrono::milliseconds duration(int nominalMs)
    {
        return std::chrono::milliseconds(ms(nominalMs));
    }

    static double scale();
    static void setScale(double scale);
};

} // namespace sp
