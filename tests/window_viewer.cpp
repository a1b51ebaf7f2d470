/*
 * Drives the X server over a connection that lasts as long as the object, so a test can act on a
 * window from outside the program that owns it. Finding the window goes through xdotool instead
 * and needs no connection. The other calls use the connection unchecked, so Connected() has to be
 * true before them.
 */
#include "window_viewer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

namespace quexal {

namespace {
Display* Of(void* display) { return static_cast<Display*>(display); }
}  // namespace

Viewer::Viewer() : display_(XOpenDisplay(nullptr)) {}

Viewer::~Viewer() {
    if (display_) XCloseDisplay(Of(display_));
}

unsigned long Viewer::Find() {
    std::FILE* pipe = popen("xdotool search --sync --name '^QUEXAL$' 2>/dev/null", "r");
    unsigned long id = 0;
    if (pipe) {
        // A pipe that yields no number, as when xdotool is missing, gives 0; of several matches
        // the first one printed is taken.
        if (std::fscanf(pipe, "%lu", &id) != 1) id = 0;
        pclose(pipe);
    }
    return id;
}

void Viewer::Close(unsigned long window) {
    Display* d = Of(display_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False);
}

void Viewer::Focus(unsigned long window) {
    Display* d = Of(display_);
    XSetInputFocus(d, window ? window : PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
}

Viewer::Size Viewer::SizeOf(unsigned long window) {
    Display* d = Of(display_);
    XWindowAttributes a{};
    // A window already gone makes the default error handler end the test;
    // the show's window outlives every call.
    if (!XGetWindowAttributes(d, window, &a)) return {};
    return {a.width, a.height};
}

bool Viewer::CursorVisible() {
    Display* d = Of(display_);
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    if (!image) return false;
    bool visible = false;
    // Alpha sits in bits 24 to 31 of a pixel, and the scan stops at the first one that is not 0.
    for (int i = 0; i < image->width * image->height && !visible; ++i)
        visible = (image->pixels[i] >> 24 & 0xFF) != 0;
    XFree(image);
    return visible;
}

bool Viewer::WindowManagerRuns() {
    Display* d = Of(display_);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // A property that was never set also returns Success, with 0 items, so the count has to be
    // checked too.
    const bool set = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &items, &after, &data) == Success &&
                     items == 1;
    if (data) XFree(data);
    return set;
}

}  // namespace quexal
