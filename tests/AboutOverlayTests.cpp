/*
 * Checks the About overlay on its own for panel size and text, then inside a real editor for being
 * shown at full size.
 */
#include "TestHelpers.h"

#include "editor/PluginEditor.h"

TEST (AboutOverlay, PanelSizesTextAndClose)
{
    tessaran::editor::AboutOverlay about;
    // Overlay width and height, then the panel size expected: both wider overlays give 980, while
    // the height differs in each case.
    const std::tuple<int, int, int, int> cases[] = { { 700, 540, 650, 500 }, { 1200, 620, 980, 560 }, { 1800, 1100, 980, 720 } };
    for (const auto& [w, h, pw, ph] : cases)
    {
        about.setBounds (0, 0, w, h);
        EXPECT_EQ (about.getPanelBounds().getWidth(), pw) << w;
        EXPECT_EQ (about.getPanelBounds().getHeight(), ph) << h;
    }

    const auto text = tessaran::editor::AboutOverlay::aboutText();
    EXPECT_TRUE (text.startsWith ("\n"));
    EXPECT_TRUE (text.endsWith ("\n"));
    juce::StringArray paragraphs;
    // addTokens breaks at single characters, so each blank line first becomes one \x01; single
    // newlines then stay inside their paragraph.
    paragraphs.addTokens (text.trim().replace ("\n\n", "\x01"), "\x01", {});
    EXPECT_EQ (paragraphs.size(), 22);
    for (auto* fixed : { "TESSARAN: TWO MULTIPLIERS, TWO VERY DIFFERENT RESULTS", "RING MODULATION", "    y(t) = x(t) * c(t)",
                         "AMPLITUDE MODULATION", "    y(t) = x(t) * m(t)", "    gain(t) = (1 - depth) + depth * m(t)",
                         "WHY PUT THEM TOGETHER?", "MODULATION SYSTEM", "CREDITS", "Built with JUCE.", "Tessaran v0.1 Test.4." })
        EXPECT_TRUE (text.contains (fixed)) << fixed;

    TessaranAudioProcessor p;
    // Declared after the processor it refers to, so it is destroyed first.
    TessaranAudioProcessorEditor editor (p);
    editor.openAbout();
    EXPECT_TRUE (editor.getAboutOverlay().isVisible());
    EXPECT_EQ (editor.getAboutOverlay().getBounds(), editor.getLocalBounds());
}
