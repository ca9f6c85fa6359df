// Times how long the app's window takes to show the effect of one action, by reading the screen
// (a virtual display's root window) every 2 ms, for the scripts that drive the real app.
//   tessaran_window_probe ready WID TIMEOUT_MS
//       waits until the editor's near-black top bar shows; prints where the editor starts in the
//       window ("LEFT TOP").
//   tessaran_window_probe click WID X Y RX RY RW RH TIMEOUT_MS
//       clicks at X Y (window coordinates) and prints the milliseconds from the button's release
//       until the rectangle RX RY RW RH changes.
//   tessaran_window_probe resize WID W H EXPECTED_W TIMEOUT_MS
//       asks for a window of W x H and prints the milliseconds until the window is EXPECTED_W wide
//       (the app keeps its window within the editor's limits) and shows its title bar's close
//       button (the framework's red cross, #9A131D) at the right end of a bar that wide.
// A timeout prints "timeout" and exits with 1; a failure to reach the display or window exits with 2.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Probe
{
    Display* display = nullptr;
    Window window = 0;

    bool origin (int& x, int& y) const
    {
        Window child;
        return XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) != 0;
    }

    // The pixels of a rectangle of the window as the screen shows them (nothing outside the screen).
    std::vector<unsigned long> grab (int rx, int ry, int rw, int rh) const
    {
        int ox = 0, oy = 0;
        if (! origin (ox, oy))
            return {};
        const int sw = DisplayWidth (display, DefaultScreen (display)), sh = DisplayHeight (display, DefaultScreen (display));
        const int x0 = std::max (0, ox + rx), y0 = std::max (0, oy + ry);
        const int x1 = std::min (sw, ox + rx + rw), y1 = std::min (sh, oy + ry + rh);
        if (x1 <= x0 || y1 <= y0)
            return {};
        XImage* image = XGetImage (display, DefaultRootWindow (display), x0, y0, (unsigned) (x1 - x0), (unsigned) (y1 - y0), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        std::vector<unsigned long> pixels;
        pixels.reserve ((size_t) ((x1 - x0) * (y1 - y0)) + 2);
        pixels.push_back ((unsigned long) (x0 - ox));
        pixels.push_back ((unsigned long) (y0 - oy));
        for (int y = 0; y < y1 - y0; ++y)
            for (int x = 0; x < x1 - x0; ++x)
                pixels.push_back (XGetPixel (image, x, y) & 0xFFFFFFul);
        const int width = x1 - x0;
        XDestroyImage (image);
        pixels.push_back ((unsigned long) width); // kept last, read by the callers that need it
        return pixels;
    }
};

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

bool isTopBar (unsigned long p)
{
    const unsigned r = (unsigned) (p >> 16) & 0xFF, g = (unsigned) (p >> 8) & 0xFF, b = (unsigned) p & 0xFF;
    return r >= 0x0F && r <= 0x11 && g >= 0x0F && g <= 0x11 && b >= 0x10 && b <= 0x13;
}

int usage()
{
    std::fprintf (stderr, "usage: tessaran_window_probe ready WID TIMEOUT_MS | click WID X Y RX RY RW RH TIMEOUT_MS | resize WID W H EXPECTED_W TIMEOUT_MS\n");
    return 2;
}
}

int main (int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string mode = argv[1];
    Probe probe;
    probe.display = XOpenDisplay (nullptr);
    if (probe.display == nullptr)
        return 2;
    probe.window = (Window) std::strtoul (argv[2], nullptr, 0);
    const double timeout = std::atof (argv[argc - 1]);
    const auto start = Clock::now();
    const auto pause = std::chrono::milliseconds (2);

    if (mode == "ready" && argc == 4)
    {
        while (msSince (start) < timeout)
        {
            // Column 600 of the window, rows 20 to 140: the first top-bar row is the editor's top.
            const auto column = probe.grab (600, 20, 1, 121);
            for (size_t i = 2; i + 1 < column.size(); ++i)
                if (isTopBar (column[i]))
                {
                    const int top = (int) (column[1] + (i - 2));
                    const auto row = probe.grab (0, top, 4000, 1);
                    for (size_t j = 2; j + 1 < row.size(); ++j)
                        if (isTopBar (row[j]))
                        {
                            std::printf ("%d %d\n", (int) (row[0] + (j - 2)), top);
                            return 0;
                        }
                }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        std::printf ("timeout\n");
        return 1;
    }

    if (mode == "click" && argc == 10)
    {
        const int rx = std::atoi (argv[5]), ry = std::atoi (argv[6]), rw = std::atoi (argv[7]), rh = std::atoi (argv[8]);
        int ox = 0, oy = 0;
        if (! probe.origin (ox, oy))
            return 2;
        // The pointer goes there first and rests, so the click's release is the last event.
        XTestFakeMotionEvent (probe.display, DefaultScreen (probe.display), ox + std::atoi (argv[3]), oy + std::atoi (argv[4]), CurrentTime);
        XFlush (probe.display);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        // What the window shows with the pointer over the control (a hover look included).
        const auto before = probe.grab (rx, ry, rw, rh);
        if (before.empty())
            return 2;
        XTestFakeButtonEvent (probe.display, 1, True, CurrentTime);
        XFlush (probe.display);
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        XTestFakeButtonEvent (probe.display, 1, False, CurrentTime);
        XFlush (probe.display);
        const auto clicked = Clock::now();
        while (msSince (clicked) < timeout)
        {
            if (probe.grab (rx, ry, rw, rh) != before)
            {
                std::printf ("%.0f\n", msSince (clicked));
                return 0;
            }
            std::this_thread::sleep_for (pause);
        }
        std::printf ("timeout\n");
        return 1;
    }

    if (mode == "resize" && argc == 7)
    {
        const int w = std::atoi (argv[5]);
        XResizeWindow (probe.display, probe.window, (unsigned) std::atoi (argv[3]), (unsigned) std::atoi (argv[4]));
        XFlush (probe.display);
        const auto asked = Clock::now();
        while (msSince (asked) < timeout)
        {
            // The title bar's first 40 rows: red pixels only in the last 80 columns of the new width.
            const auto bar = probe.grab (0, 0, w, 40);
            if (bar.size() > 3)
            {
                const int width = (int) bar.back(), x0 = (int) bar[0];
                int reds = 0, misplaced = 0;
                for (size_t i = 2; i + 1 < bar.size(); ++i)
                    if (bar[i] == 0x9A131Dul)
                    {
                        const int x = x0 + (int) ((i - 2) % (size_t) width);
                        ++(x > w - 80 ? reds : misplaced);
                    }
                Window root;
                int gx, gy;
                unsigned gw = 0, gh, border, depth;
                XGetGeometry (probe.display, probe.window, &root, &gx, &gy, &gw, &gh, &border, &depth);
                if (reds > 0 && misplaced == 0 && (int) gw == w)
                {
                    std::printf ("%.0f\n", msSince (asked));
                    return 0;
                }
            }
            std::this_thread::sleep_for (pause);
        }
        std::printf ("timeout\n");
        return 1;
    }
    return usage();
}
