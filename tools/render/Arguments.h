#pragma once

#include "RenderFailure.h"

#include <optional>

namespace tessaran::render
{
struct Arguments
{
    juce::String input, output;
    juce::String presetFile, stateFile, midiFile;
    juce::StringArray settings; // "ID=VALUE", in the order given
    int blockSize = 512;
    std::optional<double> tempo;
    bool play = false;
    double tailSeconds = 0.0;
    bool keepLatency = false;
    std::optional<bool> clean; // --quality; unset: the quality the settings hold
    bool floatOutput = false;
    bool quiet = false;
    bool showHelp = false;
    bool listParameters = false;
};

// Reads the command line (without the program name); throws Failure with usageError.
Arguments parseArguments (const juce::StringArray& args);

juce::String helpText();
}
