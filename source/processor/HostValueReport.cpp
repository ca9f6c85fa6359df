/*
 * Stays registered on the parameter tree for its own lifetime, and repeats each parameter's
 * present value to the listeners without altering it.
 */
#include "HostValueReport.h"

namespace tessaran
{
HostValueReport::HostValueReport (juce::AudioProcessor& p, juce::ValueTree& parameterTree)
    : processor (p), tree (parameterTree)
{
    tree.addListener (this);
}

HostValueReport::~HostValueReport()
{
    tree.removeListener (this);
}

void HostValueReport::announceAll()
{
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
}
