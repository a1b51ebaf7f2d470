// The viewer's side of the X server for the window tests: a connection of its
// own, as another program on the same screen. Xlib stays in window_viewer.cpp,
// whose macros (None, Status, Bool) would clash with the tests' names.
#pragma once

namespace quexal {

class Viewer {
public:
    Viewer();
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;
    bool Connected() const { return display_ != nullptr; }

    // The show's window, once it exists (0 if none in 10 s).
    static unsigned long Find();
    // What a window manager sends when the viewer clicks the close button:
    // WM_DELETE_WINDOW; returns once the server has it.
    void Close(unsigned long window);
    // The keyboard's focus to window, or away from every window (0).
    void Focus(unsigned long window);

private:
    void* display_;
};

}  // namespace quexal
