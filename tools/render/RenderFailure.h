#pragma once

#include <juce_core/juce_core.h>

// What the renderer reports when it stops early: a message for the user and the exit code.
namespace tessaran::render
{
enum ExitCode
{
    success = 0,
    renderFailed = 1,   // anything unexpected while rendering
    usageError = 2,     // bad options, unknown parameter, value out of range
    inputProblem = 3,   // input audio missing, unreadable or in an unsupported format
    settingsProblem = 4, // preset, state or MIDI file missing or damaged
    outputProblem = 5,  // output cannot be written
};

struct Failure
{
    int code;
    juce::String message;
};
}
