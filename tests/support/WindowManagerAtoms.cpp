/*
 * Opens a client connection to the X display named by the environment, interns a fixed list of
 * atom names on it, and holds that connection until destruction.
 */
#include "WindowManagerAtoms.h"

#include <initializer_list>

#include <X11/Xlib.h>

WindowManagerAtoms::WindowManagerAtoms()
{
    auto* connection = XOpenDisplay (nullptr);
    display = connection;
    // With no reachable display the pointer stays null, so no atoms are made and the destructor
    // closes nothing.
    if (connection == nullptr)
        return;
    // False means "create if missing"; True would only look the names up.
    for (const char* name : { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS",
                              "WM_STATE", "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS",
                              "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA",
                              "_WIN_HINTS" })
        XInternAtom (connection, name, False);
    XFlush (connection);
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}
