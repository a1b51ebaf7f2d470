#include "window_viewer.h"

#include <X11/Xlib.h>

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
    XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False);
}

void Viewer::Focus(unsigned long window) {
    Display* d = Of(display_);
    XSetInputFocus(d, window ? window : PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
}

}  // namespace quexal
