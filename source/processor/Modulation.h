#pragma once

#include <cstdint>

namespace tessaran
{
// Per-LFO running state; the parameters are read by the processor each control block.
struct LfoState
{
    double phase = 0.0;       // free-running position, without the phase offset
    float held = 0.0f;        // "S&H" value
    float from = 0.0f, to = 0.0f; // "Smooth Random" segment
    double fade = 1.0;
    bool previousRetrigger = false;
    bool locked = false;
    bool hasLastCycle = false; // cycle -1 is a real cycle, just before the song's start
    int64_t lastCycle = 0;
};

struct WanderState
{
    float current = 0.0f;
    float target = 0.0f;
    double countdown = 0.0;
    bool previousRetrigger = false;
};

// Quarter notes per LFO cycle for each entry of the LFO division list (index clamped to 0..15).
double lfoDivisionBeats (int index) noexcept;

// Quarter notes per step for each entry of the Wander period list (index clamped to 0..20).
double wanderPeriodBeats (int index) noexcept;
}
