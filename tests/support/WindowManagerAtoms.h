#pragma once

// A bare virtual display has no window manager, so atoms such as WM_STATE do not exist yet. The
// framework asks for them with "only if exists" and then reads window properties with atom 0,
// which X answers with an error that ends a process not running as a full application. Creating
// the atoms, as any window manager would, gives the tests the display a desktop provides.
// The connection that holds them stays open for the object's lifetime (a display whose last
// client leaves resets and forgets its atoms); keep it alive for the whole run.
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();
    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    void* display = nullptr;
};
