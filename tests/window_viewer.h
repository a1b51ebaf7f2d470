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
    // The window's size as the X server has it; 0 x 0 if there is no such window.
    struct Size {
        int width = 0, height = 0;
        bool operator==(const Size&) const = default;
    };
    Size SizeOf(unsigned long window);
    // Whether the cursor the X server draws at the pointer has a visible pixel.
    bool CursorVisible();
    // Whether a window manager has said it runs (_NET_SUPPORTING_WM_CHECK).
    bool WindowManagerRuns();

private:
    void* display_;
};

}  // namespace quexal
