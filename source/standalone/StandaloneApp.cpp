// The Standalone app: the framework's standalone window around the plug-in, with the app's own
// settings file read bounded, a window that stays on screen, and X events never left waiting.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "editor/AudioSettingsFile.h"
#include "editor/PluginEditor.h"
#include "editor/SavedStateFile.h"
#include "editor/WindowPlacement.h"
#include "standalone/XEventWake.h"

#include <cstdio>

namespace
{
// Runs the plug-in as a desktop app. On start the app opens the settings, builds the window around
// them, places it and starts the X event timer; on shutdown it undoes this in reverse. The window
// swaps in its own state loading and leaves the other menu actions to the framework. Both classes
// share one settings object, owned by the app. Menus, file choosers and alerts run asynchronously,
// so their callbacks hold a SafePointer and test it before touching the window.
class TessaranWindow : public juce::StandaloneFilterWindow
{
public:
    // The last argument, false, leaves ownership of the settings with the app, which still saves
    // them after the window is gone.
    TessaranWindow (const juce::String& title, SettingsFile* settings)
        : StandaloneFilterWindow (title,
                                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  settings, false)
    {
    }

    // Once it has a place on the desktop: the editor's zoom checked against the screen with all
    // the window adds around it (unknown while the editor was made), then the window kept there.
    void placeOnScreen()
    {
        // With no processor, no open editor or an editor of another type, the zoom step is skipped
        // and the window is still kept on screen.
        if (auto* processor = getAudioProcessor())
            if (auto* editor = dynamic_cast<TessaranAudioProcessorEditor*> (processor->getActiveEditor()))
                editor->fitZoomToScreen();
        // Comes after the zoom, since a change of zoom can change the size of the window being
        // placed.
        tessaran::editor::keepOnScreen (*this);
    }

private:
    // The framework's Options menu, with its "Load a saved state..." reading the chosen file bounded
    // (the framework's own reads it whole, whatever it is: a pipe there hangs the app).
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu m;
        // The ids are a contract: 1, 2 and 4 go straight to the framework's handleMenuResult and
        // must keep its numbering, while 3 is caught here.
        m.addItem (1, TRANS ("Audio/MIDI Settings..."));
        m.addSeparator();
        m.addItem (2, TRANS ("Save current state..."));
        m.addItem (3, TRANS ("Load a saved state..."));
        m.addSeparator();
        m.addItem (4, TRANS ("Reset to default state"));
        m.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer<TessaranWindow> (this)] (int result)
        {
            // The result is 0 when the menu is dismissed without a choice.
            if (safe == nullptr || result == 0)
                return;
            if (result == 3)
                safe->askUserToLoadState();
            else
                safe->handleMenuResult (result);
            // The pointer is tested again because the action just run could have closed the
            // window.
            if (result == 4 && safe != nullptr)
                safe->placeOnScreen(); // a new editor, at its remembered zoom
        });
    }

    void askUserToLoadState()
    {
        auto& holder = *pluginHolder;
        // The holder keeps the chooser alive while its dialog is open; a local one would be
        // destroyed when this method returns, before the user has chosen.
        holder.stateFileChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), holder.getLastFile(),
                                                                       juce::StandalonePluginHolder::getFilePatterns ({}));
        holder.stateFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                              [safe = juce::Component::SafePointer<TessaranWindow> (this)] (const juce::FileChooser& chooser)
        {
            // A cancelled dialog yields an empty File, so nothing is loaded or remembered.
            if (safe == nullptr || chooser.getResult() == juce::File())
                return;
            // Remembered before loading, so the next dialog starts from this file even if loading
            // it fails.
            safe->pluginHolder->setLastFile (chooser);
            auto* processor = safe->getAudioProcessor();
            // An empty string means there is nothing to report, which is also the outcome when
            // there is no processor.
            const auto problem = processor != nullptr ? tessaran::editor::loadSavedState (*processor, chooser.getResult()) : juce::String();
            if (problem.isNotEmpty())
                juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                                  .withIconType (juce::MessageBoxIconType::WarningIcon)
                                                  .withTitle (TRANS ("Error whilst loading"))
                                                  .withMessage (problem)
                                                  .withButton ("OK")
                                                  .withAssociatedComponent (safe.getComponent()),
                                              [safe] (int)
                                              {
                                                  if (safe != nullptr)
                                                      safe->toFront (true); // the keys go to the editor again
                                              });
        });
    }

    // As a member of the derived class it is built after the base window and destroyed before it,
    // so the reference it is given stays valid throughout its life.
    tessaran::editor::KeepOnScreen onScreen { *this };
};

class TessaranStandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        juce::String notice;
        settings = tessaran::editor::AudioSettingsFile::open (tessaran::editor::AudioSettingsFile::defaultFile(), notice);
        // Set before the window exists, so a save that fails while the window is being built is
        // reported too.
        settings->onSaveFailed = [this] { reportFailedSave(); };
        mainWindow = std::make_unique<TessaranWindow> (getApplicationName(), settings.get());
        mainWindow->placeOnScreen();
        mainWindow->setVisible (true);
        // Repeated now that the window is showing, in case its size or frame changed as it
        // appeared.
        mainWindow->placeOnScreen();
        xEventWake = std::make_unique<tessaran::standalone::XEventWake>();
        // Left until the window exists, since the alert is attached to it.
        if (notice.isNotEmpty())
        {
            std::fprintf (stderr, "Tessaran: %s\n", notice.toRawUTF8());
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("Audio settings")
                                              .withMessage (notice)
                                              .withButton ("OK")
                                              .withAssociatedComponent (mainWindow.get()),
                                          [window = juce::Component::SafePointer<TessaranWindow> (mainWindow.get())] (int)
                                          {
                                              if (window != nullptr)
                                                  window->toFront (true); // the keys go to the editor again
                                          });
        }
    }

    void shutdown() override
    {
        // The timer stops first, so it delivers no events to a window being torn down.
        xEventWake = nullptr;
        mainWindow = nullptr;
        // Picks up what the window wrote while closing. The settings pointer is still set here
        // because reportFailedSave reads the file path through it; with the window gone, a failure
        // is reported on the terminal only.
        if (settings != nullptr)
            settings->saveIfNeeded();
        settings = nullptr;
    }

    void systemRequestedQuit() override
    {
        // Runs on each attempt to quit, including the delayed retries below.
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();
        // Open modal windows are cancelled and need the message loop to finish closing, so
        // quitting is retried. With one alert open, the first call cancels it and returns, and the
        // call 100 ms later finds none and quits. The retry looks the app up again instead of
        // capturing it, as it may be gone by then.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    // Said once (the settings file says when): on the terminal, and in a window while there is one.
    void reportFailedSave()
    {
        const auto message = "The audio settings could not be saved to " + settings->getFile().getFullPathName()
                             + ": audio and MIDI devices and the window's place changed now are not kept.";
        std::fprintf (stderr, "Tessaran: %s\n", message.toRawUTF8());
        if (mainWindow != nullptr)
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("Audio settings")
                                              .withMessage (message)
                                              .withButton ("OK")
                                              .withAssociatedComponent (mainWindow.get()),
                                          [window = juce::Component::SafePointer<TessaranWindow> (mainWindow.get())] (int)
                                          {
                                              if (window != nullptr)
                                                  window->toFront (true);
                                          });
    }

    std::unique_ptr<SettingsFile> settings; // outlives the window, which writes to it as it closes
    std::unique_ptr<TessaranWindow> mainWindow;
    std::unique_ptr<tessaran::standalone::XEventWake> xEventWake;
};
}

// Defines the function that creates the app object. It has to stay in this source file, because
// the class sits in an unnamed namespace.
JUCE_CREATE_APPLICATION_DEFINE (TessaranStandaloneApp)
