/*
 * Carries the help switch's state into the tooltips of the whole editor. The flag is read once at
 * the start, and a small lambda then turns each constant into either its text or an empty string,
 * first for single controls, then for the knob rows, the LFO and Wander panels and the matrix
 * rows. Many controls are reached through pointers that are not checked, so they must exist before
 * this runs, and it has to run again after each change of the flag.
 */
#include "HelpTexts.h"
#include "PluginEditor.h"

// One pass over every control: its detailed text while help is on, an empty tooltip otherwise, so
// toggling twice always lands on exactly the same tooltips.
void TessaranAudioProcessorEditor::applyHelpTooltips()
{
    namespace help = tessaran::editor::help;
    const bool on = detailedHelpEnabled;
    // Both branches build a juce::String, so the lambda has one return type. An empty string is
    // what makes JUCE show no tooltip.
    const auto text = [on] (const char* t) { return on ? juce::String (t) : juce::String(); };

    mainPageButton.setTooltip (text (help::mainPage));
    modulationPageButton.setTooltip (text (help::modulationPage));
    orderButton.setTooltip (text (help::processingOrder));
    frequencyDisplayBox.setTooltip (text (help::frequencyDisplay));
    logoLabel.setTooltip (text (help::logo));
    diceButton->setTooltip (text (help::randomise));
    undoRedoButton->setTooltip (text (help::undoRedo));
    saveButton.setTooltip (text (help::savePreset));
    loadButton.setTooltip (text (help::loadPreset));

    content.setTooltip (text (help::zoom)); // the background, where a right-click offers the steps

    // The switch itself always explains itself.
    helpButton.setTooltip (help::helpSwitch);

    initButton.setTooltip (text (help::init));
    limiterModeBox.setTooltip (text (help::outputLimiter));

    // Five strings of the same type: swapping two still compiles and only shows up as the wrong
    // help.
    presetBrowser.setHelpTexts (text (help::presetName), text (help::presetList), text (help::presetAction),
                                text (help::presetCancel), text (help::presetRefresh));

    // The second bound stops the loop at the shorter of the texts and the knobs, so neither is
    // read past its end.
    for (size_t k = 0; k < 10 && k < ringKnobs.size(); ++k)
        ringKnobs[k]->setHelpText (text (help::ringKnobs[k]));
    // Assigning the field only stores the string, so the refresh follows it, in that order.
    ringWaveKnob->helpText = text (help::ringWaveform);
    ringWaveKnob->refreshTooltip();

    for (size_t k = 0; k < 10 && k < amKnobs.size(); ++k)
        amKnobs[k]->setHelpText (text (help::amKnobs[k]));
    amWaveKnob->helpText = text (help::amWaveform);
    amWaveKnob->refreshTooltip();

    masterMixKnob->setHelpText (text (help::masterMix));
    masterOutputKnob->setHelpText (text (help::output));
    qualitySwitch->helpText = text (help::quality);
    ringCard.setTooltip (text (help::ringCard));
    amCard.setTooltip (text (help::amCard));

    // Tabs are addressed by position: 0 LFOs, 1 Wander, 2 Matrix.
    modulationPage.getTabButton (0).setTooltip (text (help::lfoTab));
    modulationPage.getTabButton (1).setTooltip (text (help::wanderTab));
    modulationPage.getTabButton (2).setTooltip (text (help::matrixTab));

    for (int i = 0; i < 4; ++i)
    {
        getLfoUi (i).panel->setTooltip (text (help::lfoPanel));
        getWanderUi (i).panel->setTooltip (text (help::wanderPanel));
    }

    for (int i = 0; i < 4; ++i)
    {
        auto& ui = getLfoUi (i);
        const auto* t = help::lfoControls;
        ui.wave->setHelpText (text (t[0]));
        ui.rate->setHelpText (text (t[1]));
        ui.sync->setHelpText (text (t[2]));
        ui.division->setHelpText (text (t[3]));
        ui.phase->setHelpText (text (t[4]));
        ui.unipolar->setHelpText (text (t[5]));
        ui.retrigger->setHelpText (text (t[6]));
        ui.fade->setHelpText (text (t[7]));
        ui.offset->setHelpText (text (t[8]));
    }

    for (int i = 0; i < 4; ++i)
    {
        auto& ui = getWanderUi (i);
        // The order differs from the LFO's: Sync is index 1 here but 2 there, because Wander has
        // no wave control in front.
        const auto* t = help::wanderControls;
        ui.rate->setHelpText (text (t[0]));
        ui.sync->setHelpText (text (t[1]));
        ui.division->setHelpText (text (t[2]));
        ui.feel->setHelpText (text (t[3]));
        ui.smooth->setHelpText (text (t[4]));
        ui.range->setHelpText (text (t[5]));
        ui.unipolar->setHelpText (text (t[6]));
        ui.retrigger->setHelpText (text (t[7]));
        ui.offset->setHelpText (text (t[8]));
    }

    for (int r = 0; r < 24; ++r)
    {
        auto& row = getMatrixRow (r);
        row.enable->setTooltip (text (help::matrixRow[0]));
        row.source->setTooltip (text (help::matrixRow[1]));
        row.destination->setTooltip (text (help::matrixRow[2]));
        row.depth->setTooltip (text (help::matrixRow[3]));
    }
}
