// Renders the editor to PNG files for people to look at: `make screenshots`.
// usage: tessaran-screenshots OUTPUT_DIR
// Runs with a home of its own (a temporary folder, removed at the end), so it never reads or
// writes the user's editor settings or preset folder, and every editor starts from no settings.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>

namespace
{
// Plays a steady sine into both channels so that the editor has something to show. The processor
// must already be prepared for stereo blocks of up to 512 samples.
void feedAudio (TessaranAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // Refilled for every block because processBlock overwrites the buffer with its output.
        for (int i = 0; i < 512; ++i)
        {
            // The phase runs on across the blocks of one call but starts again at 0 in the next.
            // At 48000 Hz, 0.031 radians per sample is about 237 Hz.
            const float x = 0.6f * (float) std::sin (0.031 * (b * 512 + i));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
    }
}

using Editor = TessaranAudioProcessorEditor;

// A new editor's settings: none, as on a first run (an earlier picture's zoom or size is not kept).
void forgetEditorSettings() { Editor::settingsOptions().getDefaultFile().deleteFile(); }

// The editor at a size it can take: within its limits in its own units, at the zoom asked for.
bool legal (const Editor& editor, int zoom)
{
    const auto size = editor.getUnzoomedSize();
    const bool ok = editor.getZoom() == zoom && size.x >= Editor::minWidth && size.x <= Editor::maxWidth
                    && size.y >= Editor::minHeight && size.y <= Editor::maxHeight
                    && editor.getWidth() == juce::roundToInt (size.x * zoom / 100.0)
                    && editor.getHeight() == juce::roundToInt (size.y * zoom / 100.0);
    if (! ok)
        std::fprintf (stderr, "the editor is at %d x %d (%d x %d at %d %%), not a size it can take at %d %%\n", editor.getWidth(),
                      editor.getHeight(), size.x, size.y, editor.getZoom(), zoom);
    return ok;
}

bool shoot (juce::Component& component, const Editor& editor, int zoom, const juce::File& file)
{
    if (! legal (editor, zoom))
        return false;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120); // a few timer ticks
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    std::printf ("%s (%d x %d)\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return file.replaceWithData (png.getData(), png.getDataSize());
}
}

int render (const juce::File& dir);

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    char pattern[] = "/tmp/tessaran-screenshots-XXXXXX";
    const char* home = ::mkdtemp (pattern);
    if (home == nullptr)
        return 1;
    ::setenv ("HOME", home, 1);
    for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
        ::unsetenv (name);
    const int status = render (dir);
    juce::File (home).deleteRecursively();
    return status;
}

int render (const juce::File& dir)
{
    juce::ScopedJuceInitialiser_GUI init;
    dir.createDirectory();

    bool ok = true;
    for (const auto& [w, h] : { std::pair<int, int> { 1200, 620 }, { 1800, 1100 } })
        for (int order : { 0, 1 })
        {
            TessaranAudioProcessor processor;
            processor.setParameterPlain ("effectOrder", (float) order);
            if (order == 1)
            {
                // A busier sound for the second picture: square AM, driven ring, a route on the mix.
                processor.setParameterPlain ("amWave", 3.0f);
                processor.setParameterPlain ("amFrequency", 80.0f);
                processor.setParameterPlain ("ringDrive", 6.0f);
                processor.setParameterPlain ("mod1Enabled", 1.0f);
                processor.setParameterPlain ("mod1Source", 1.0f);
                processor.setParameterPlain ("mod1Destination", 10.0f);
                processor.setParameterPlain ("mod1Depth", -60.0f);
                processor.setQuality (TessaranAudioProcessor::Quality::clean); // the switch's other state
            }
            processor.prepareToPlay (48000.0, 512);
            feedAudio (processor, 40);
            forgetEditorSettings();
            Editor editor (processor);
            editor.setSize (w, h);
            const juce::String name = juce::String ("main-") + (order == 0 ? "ring-first-" : "am-first-")
                                      + juce::String (w) + "x" + juce::String (h) + ".png";
            ok &= shoot (editor, editor, 100, dir.getChildFile (name));
        }

    // The MODULATION page's three sub-pages, with some routes and live source traces.
    {
        TessaranAudioProcessor processor;
        processor.setParameterPlain ("lfo2Sync", 0.0f);
        processor.setParameterPlain ("lfo2Rate", 2.0f);
        processor.setParameterPlain ("lfo3Wave", 6.0f);
        processor.setParameterPlain ("wander1Rate", 2.0f);
        processor.setParameterPlain ("wander2Smooth", 10.0f);
        processor.setParameterPlain ("wander2Rate", 1.0f);
        processor.setParameterPlain ("wander3Sync", 1.0f);
        // Depths either side of zero, and an enabled row at 0 %: the bars grow from the middle.
        const float depths[] = { 65.0f, -40.0f, 100.0f, -100.0f, 20.0f, 0.0f };
        for (int r = 0; r < 6; ++r)
        {
            processor.setParameterPlain (TessaranAudioProcessor::modID (r, "Enabled"), 1.0f);
            processor.setParameterPlain (TessaranAudioProcessor::modID (r, "Source"), (float) (1 + r * 2));
            processor.setParameterPlain (TessaranAudioProcessor::modID (r, "Destination"), (float) (1 + r * 4));
            processor.setParameterPlain (TessaranAudioProcessor::modID (r, "Depth"), depths[r]);
        }
        processor.prepareToPlay (48000.0, 512);
        forgetEditorSettings();
        Editor editor (processor);
        editor.setSize (1200, 620);
        editor.showModulationPage();
        const char* names[3] = { "modulation-lfo", "modulation-wander", "modulation-matrix" };
        for (int page = 0; page < 3; ++page)
        {
            editor.showModSubPage (page);
            for (int tick = 0; tick < 80; ++tick)
            {
                feedAudio (processor, 3);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (34);
            }
            ok &= shoot (editor, editor, 100, dir.getChildFile (juce::String (names[page]) + "-1200x620.png"));
        }
    }

    // The preset browser, saving and loading: a first run's folder, holding the factory presets.
    {
        TessaranAudioProcessor processor;
        forgetEditorSettings();
        Editor editor (processor);
        editor.setSize (1200, 620);
        editor.openPresetBrowser (false);
        ok &= shoot (editor, editor, 100, dir.getChildFile ("preset-save-1200x620.png"));
        editor.getPresetBrowser().cancel();
        editor.openPresetBrowser (true);
        editor.getPresetBrowser().getList().selectRow (1);
        ok &= shoot (editor, editor, 100, dir.getChildFile ("preset-load-1200x620.png"));
        editor.getPresetBrowser().cancel();
        editor.openAbout();
        ok &= shoot (editor, editor, 100, dir.getChildFile ("about-1200x620.png"));
    }

    // Zoomed to 150 %, as the window shows it: the editor inside a parent, like a host's.
    {
        TessaranAudioProcessor processor;
        processor.setParameterPlain ("ringWave", 7.0f);
        processor.setParameterPlain ("amFrequency", 3.0f);
        processor.setQuality (TessaranAudioProcessor::Quality::clean);
        processor.prepareToPlay (48000.0, 512);
        feedAudio (processor, 40);
        juce::Component window;
        forgetEditorSettings();
        Editor editor (processor);
        window.addAndMakeVisible (editor);
        editor.setSize (1200, 620);
        editor.setZoom (150);
        window.setSize (editor.getBoundsInParent().getWidth(), editor.getBoundsInParent().getHeight());
        ok &= shoot (window, editor, 150, dir.getChildFile ("main-zoom150-1200x620.png"));
        window.removeChildComponent (&editor);
    }

    // MIDI learn: two knobs mapped (a controller and the pitch wheel), one waiting for a controller.
    {
        TessaranAudioProcessor processor;
        processor.setMidiCcSlot (0, { 74, 1, processor.learnableIndexOf ("ringFrequency"), false, true });
        processor.setMidiCcSlot (1, { ZorvMidiCc::pitchWheel, 0, processor.learnableIndexOf ("amDepth"), false, true });
        processor.prepareToPlay (48000.0, 512);
        forgetEditorSettings();
        Editor editor (processor);
        editor.setSize (1200, 620);
        editor.handleMidiLearnRequest ("ringMix", &editor.getStageKnob (9));
        ok &= shoot (editor, editor, 100, dir.getChildFile ("midi-learn-1200x620.png"));
    }
    return ok ? 0 : 1;
}
