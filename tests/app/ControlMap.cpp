// Where the editor's buttons are, found by what they show (their text, or an icon button's name),
// for the scripts that click through the real app: the editor at its opening size, after clicking
// the buttons named on the command line in turn; one line per visible button:
//     TEXT<TAB>centre x<TAB>centre y<TAB>width<TAB>height      (editor coordinates)
// usage: tessaran_control_map [BUTTON TEXT TO CLICK ...]
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
void visit (juce::Component& c, const std::function<void (juce::Component&)>& f)
{
    f (c);
    for (auto* child : c.getChildren())
        visit (*child, f);
}

// Visible, and so are all its parents up to the editor (which is on no desktop).
bool shows (juce::Component& c, juce::Component& editor)
{
    for (auto* p = &c; p != nullptr && p != &editor; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

juce::Button* find (juce::Component& editor, const juce::String& text)
{
    juce::Button* found = nullptr;
    visit (editor, [&] (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && found == nullptr && shows (*b, editor)
                                                         && b->getButtonText() == text)
            found = b;
    });
    return found;
}
}

int main (int argc, char** argv)
{
    // A throwaway home: the editor reads and writes per-user files (its settings, the presets), and
    // a runner's own would change the size it opens at.
    char pattern[] = "/tmp/tessaran-control-map-XXXXXX";
    const char* home = ::mkdtemp (pattern);
    if (home == nullptr)
        return 2;
    ::setenv ("HOME", home, 1);
    for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR" })
        ::unsetenv (name);

    juce::ScopedJuceInitialiser_GUI init;
    int status = 0;
    {
        TessaranAudioProcessor processor;
        TessaranAudioProcessorEditor editor (processor);
        editor.setSize (1200, 620);
        for (int i = 1; i < argc; ++i)
        {
            auto* button = find (editor, juce::String::fromUTF8 (argv[i]));
            if (button == nullptr)
            {
                std::fprintf (stderr, "no button showing \"%s\"\n", argv[i]);
                status = 1;
                break;
            }
            button->triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
        if (status == 0)
            visit (editor, [&] (juce::Component& c)
            {
                auto* b = dynamic_cast<juce::Button*> (&c);
                if (b == nullptr || ! shows (*b, editor) || b->getButtonText().isEmpty())
                    return;
                const auto r = editor.getLocalArea (b, b->getLocalBounds());
                std::printf ("%s\t%d\t%d\t%d\t%d\n", b->getButtonText().toRawUTF8(), r.getCentreX(), r.getCentreY(),
                             r.getWidth(), r.getHeight());
            });
    }
    juce::File (home).deleteRecursively();
    return status;
}
