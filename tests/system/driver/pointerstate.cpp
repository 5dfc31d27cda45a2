// Prints where the X server has the pointer and which buttons it holds: "x y mask" (XQueryPointer on
// the root window of $DISPLAY), for the system tests that check what a program left pressed.

#include <cstdio>

#include <X11/Xlib.h>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    const Bool same = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    XCloseDisplay(display);
    if (!same) {
        std::fprintf(stderr, "the pointer is on another screen\n");
        return 2;
    }
    std::printf("%d %d %u\n", x, y, mask);
    return 0;
}
