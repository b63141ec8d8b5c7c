// Waits until a window's picture changes and prints after how many milliseconds: for timing what
// a user sees, such as pasted text appearing. Compares a strip across the window, from a quarter
// of its height down, with the strip as it was at the start.
//
//   bench_windowchange WINDOW [TIMEOUT-MS]
// Ends when standard input gives a line (the moment to start from) or at once without one; the
// exit status is 1 after the timeout without a change.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> strip(xcb_connection_t* c, xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry)
        return {};
    const uint16_t width = geometry->width, height = geometry->height;
    std::free(geometry);
    const uint16_t rows = height < 40 ? height : 40;
    auto* image = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                                                    int16_t(height / 4), width, rows, ~0u),
                                      nullptr);
    if (!image)
        return {};
    const uint8_t* data = xcb_get_image_data(image);
    std::vector<uint8_t> pixels(data, data + xcb_get_image_data_length(image));
    std::free(image);
    return pixels;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW [TIMEOUT-MS]\n", argv[0]);
        return 2;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const int timeout = argc > 2 ? std::atoi(argv[2]) : 30000;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const std::vector<uint8_t> before = strip(c, window);
    if (before.empty())
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        if (strip(c, window) != before) {
            std::printf("%lld\n", static_cast<long long>(ms));
            return 0;
        }
        if (ms > timeout)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
