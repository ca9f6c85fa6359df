// Regenerates the artwork in assets/: the logo PNG, the desktop icon drawn the same way, and the
// editor's dice, undo and redo icons.
// usage: tessaran-make-assets ASSETS_DIR
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// A die seen from a corner: three faces (outlined, with pips cut out) in one black path.
const char* diceSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
<path fill="#000000" fill-rule="evenodd" d="M256 24 L466 134 L466 378 L256 488 L46 378 L46 134 Z M256 60 L88 148 L256 236 L424 148 Z M76 174 L76 360 L240 446 L240 262 Z M272 262 L272 446 L436 360 L436 174 Z"/>
<circle fill="#000000" cx="256" cy="148" r="26"/>
<circle fill="#000000" cx="124" cy="252" r="22"/><circle fill="#000000" cx="192" cy="356" r="22"/>
<circle fill="#000000" cx="318" cy="330" r="22"/><circle fill="#000000" cx="354" cy="262" r="22"/>
<circle fill="#000000" cx="390" cy="330" r="22"/>
</svg>
)";

// A rounded square with an arrow cut out that points left and turns back.
const char* undoSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path fill="#1C274C" fill-rule="evenodd" d="M6 2 H18 A4 4 0 0 1 22 6 V18 A4 4 0 0 1 18 22 H6 A4 4 0 0 1 2 18 V6 A4 4 0 0 1 6 2 Z M10.2 6.6 L6 10.4 L10.2 14.2 L10.2 11.6 H14 A2.6 2.6 0 0 1 14 16.8 H11 V18.6 H14 A4.4 4.4 0 0 0 14 9.8 H10.2 Z"/>
</svg>
)";

// The same square with the arrow mirrored: pointing right, turning back.
const char* redoSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path fill="#1C274C" fill-rule="evenodd" d="M6 2 H18 A4 4 0 0 1 22 6 V18 A4 4 0 0 1 18 22 H6 A4 4 0 0 1 2 18 V6 A4 4 0 0 1 6 2 Z M13.8 6.6 L18 10.4 L13.8 14.2 L13.8 11.6 H10 A2.6 2.6 0 0 0 10 16.8 H13 V18.6 H10 A4.4 4.4 0 0 1 10 9.8 H13.8 Z"/>
</svg>
)";

// The logo's ground: near-black with a faint square grid, as behind the editor's panels.
void paintGround (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colour (0xFF07070A));
    g.setColour (juce::Colour (0xFF7D7D86).withAlpha (0.07f));
    for (int x = 0; x < width; x += 30)
        g.fillRect (x, 0, 1, height);
    for (int y = 0; y < height; y += 30)
        g.fillRect (0, y, width, 1);
}

// A ring-modulated wave across the image: a carrier inside a slower envelope.
void paintWave (juce::Graphics& g, int width, int height, double envelopeCycles, double carrierCycles, float thickness)
{
    juce::Path wave;
    for (int x = 0; x <= width; x += 2)
    {
        const double t = x / (double) width;
        const double envelope = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * t * envelopeCycles);
        const double y = height * 0.5 + std::sin (juce::MathConstants<double>::twoPi * t * carrierCycles) * envelope * height * 0.32;
        if (x == 0)
            wave.startNewSubPath ((float) x, (float) y);
        else
            wave.lineTo ((float) x, (float) y);
    }
    g.setColour (juce::Colour (0xFF2F7CFF).withAlpha (0.28f));
    g.strokePath (wave, juce::PathStrokeType (thickness));
}

// Text in the logo's lettering: bold, wide-spaced, a gradient from the ring accent to the AM accent.
void paintLettering (juce::Graphics& g, const juce::String& text, float fontHeight, juce::Rectangle<float> area,
                     juce::Rectangle<float> image, float outline)
{
    juce::GlyphArrangement glyphs;
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), fontHeight, juce::Font::bold);
    font.setExtraKerningFactor (0.12f);
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred, 1);
    juce::Path path;
    glyphs.createPath (path);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF45C9FF), image.getX(), image.getY(),
                                             juce::Colour (0xFF2F7CFF), image.getRight(), image.getBottom(), false));
    g.fillPath (path);
    g.setColour (juce::Colour (0xFFE9E9ED).withAlpha (0.35f));
    g.strokePath (path, juce::PathStrokeType (outline));
}

juce::Image renderLogo()
{
    constexpr int width = 1243, height = 270;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    paintGround (g, width, height);
    paintWave (g, width, height, 1.5, 18.0, 4.0f);
    paintLettering (g, "TESSARAN", 176.0f, { 40.0f, 20.0f, width - 80.0f, height - 40.0f }, { (float) width, (float) height }, 1.5f);
    return image;
}

// The desktop icon: the logo's first letter on its ground and wave, square.
juce::Image renderIcon()
{
    constexpr int size = 256;
    juce::Image image (juce::Image::RGB, size, size, true);
    juce::Graphics g (image);
    paintGround (g, size, size);
    paintWave (g, size, size, 0.5, 3.7, 5.0f);
    paintLettering (g, "T", 210.0f, { 0.0f, 0.0f, (float) size, (float) size }, { (float) size, (float) size }, 2.0f);
    return image;
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s ASSETS_DIR\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI init;
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    dir.createDirectory();

    auto writePng = [&dir] (const juce::Image& image, const char* name)
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        return dir.getChildFile (name).replaceWithData (png.getData(), png.getDataSize());
    };
    bool ok = writePng (renderLogo(), "logo.png");
    ok &= writePng (renderIcon(), "icon.png");
    ok &= dir.getChildFile ("dice.svg").replaceWithText (diceSvg);
    ok &= dir.getChildFile ("undo.svg").replaceWithText (undoSvg);
    ok &= dir.getChildFile ("redo.svg").replaceWithText (redoSvg);
    return ok ? 0 : 1;
}
