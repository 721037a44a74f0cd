// Windows: the screen DC's pixels around the pointer, with the input captured by a window of our own — an
// almost invisible topmost layer over the whole virtual screen that shows the crosshair and takes the clicks
// and Escape. A BitBlt without CAPTUREBLT leaves layered windows out, so the layer never shows in what is read.
// Windows gives no descriptor to wait on: the caller polls on timeout() while a pick runs.
#include "pickers.h"

#ifdef _WIN32

#include <windows.h>

#include <climits>

namespace platform::screen_pick {
namespace {

constexpr wchar_t kWindowClass[] = L"tintwell screen pick";

class WindowsPicker final : public ScreenPicker {
public:
    explicit WindowsPicker(const Options& options) : side_(magnifier_side(options.magnifier_size)) {}
    ~WindowsPicker() override { stop(); }

    Method method() const override { return Method::windows; }
    bool live_preview() const override { return true; }
    int fd() const override { return -1; }
    std::optional<std::chrono::milliseconds> timeout() const override
    {
        if (!overlay_) return std::nullopt;
        return std::chrono::milliseconds(16);  // about one display frame
    }

    Result<void> start() override
    {
        stop();
        if (!register_class()) return Error{kNotAvailable};
        const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        screen_ = {left, top, left + width, top + height};
        overlay_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, left,
                                   top, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!overlay_) return Error{kNotAvailable};
        SetWindowLongPtrW(overlay_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Alpha 1 rather than 0: a fully transparent layer lets the clicks through to the windows below.
        SetLayeredWindowAttributes(overlay_, 0, 1, LWA_ALPHA);
        // Kept out of every screen capture where the system can (Windows 10 2004 on); elsewhere the BitBlt
        // without CAPTUREBLT already leaves the layer out.
        constexpr DWORD exclude_from_capture = 0x11;  // WDA_EXCLUDEFROMCAPTURE
        SetWindowDisplayAffinity(overlay_, exclude_from_capture);
        ShowWindow(overlay_, SW_SHOW);
        SetForegroundWindow(overlay_);
        SetFocus(overlay_);
        SetCapture(overlay_);
        if (GetCapture() != overlay_) {
            stop();
            return Error{std::string(kNotAvailable) + ": another program holds the pointer"};
        }
        pressed_ = 0;
        last_ = {LONG_MIN, LONG_MIN};
        return {};
    }

    std::vector<Event> poll() override
    {
        std::vector<Event> events;
        if (!overlay_) return events;
        MSG message;
        while (PeekMessageW(&message, overlay_, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        POINT at;
        if (!ending_ && GetPhysicalCursorPos(&at) && (at.x != last_.x || at.y != last_.y)) {
            last_ = at;
            Moved moved{int(at.x), int(at.y), {}, read_magnifier(at.x, at.y, side_)};
            moved.color = to_color(moved.magnifier.centre());
            events.push_back(std::move(moved));
        }
        if (ending_) {
            events.push_back(std::move(*ending_));
            stop();
        }
        return events;
    }

    void stop() override
    {
        ending_.reset();
        if (!overlay_) return;
        HWND overlay = overlay_;
        overlay_ = nullptr;  // ReleaseCapture sends WM_CAPTURECHANGED, which is no cancel then
        if (GetCapture() == overlay) ReleaseCapture();
        DestroyWindow(overlay);
    }

private:
    static bool register_class()
    {
        static const bool registered = [] {
            WNDCLASSEXW window_class{};
            window_class.cbSize = sizeof window_class;
            window_class.lpfnWndProc = &WindowsPicker::procedure;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32515));  // IDC_CROSS
            window_class.lpszClassName = kWindowClass;
            return RegisterClassExW(&window_class) != 0;
        }();
        return registered;
    }

    // SDL's own message pump may dispatch these as well as poll(): either way they land here.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        auto* self = reinterpret_cast<WindowsPicker*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self || self->overlay_ != window || self->ending_) return DefWindowProcW(window, message, wparam, lparam);
        POINT at;
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // The click ends on its release, so the release does not reach the window below; the colour is
            // the one the user pressed on.
            self->pressed_ = message;
            if (message == WM_LBUTTONDOWN && GetPhysicalCursorPos(&at))
                self->press_color_ = to_color(self->read_magnifier(at.x, at.y, 1).centre());
            return 0;
        case WM_LBUTTONUP:
            if (self->pressed_ == WM_LBUTTONDOWN) self->ending_ = Picked{self->press_color_};
            return 0;
        case WM_RBUTTONUP:
            if (self->pressed_ == WM_RBUTTONDOWN) self->ending_ = Cancelled{};
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) self->ending_ = Cancelled{};
            return 0;
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            // Another window took the pointer (a system dialog, Alt+Tab): the pick cannot go on.
            self->ending_ = Cancelled{};
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
        }
    }

    // `side` × `side` pixels centred on (x, y) from the screen DC; those off the virtual screen stay transparent.
    Magnifier read_magnifier(LONG x, LONG y, int side) const
    {
        Magnifier magnifier{side, std::vector<Pixel>(std::size_t(side) * std::size_t(side))};
        const int half = side / 2;
        HDC screen = GetDC(nullptr);
        if (!screen) return magnifier;
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = side;
        info.bmiHeader.biHeight = -side;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (memory && bitmap && bits) {
            HGDIOBJ previous = SelectObject(memory, bitmap);
            if (BitBlt(memory, 0, 0, side, side, screen, int(x) - half, int(y) - half, SRCCOPY)) {
                GdiFlush();
                const auto* bgrx = static_cast<const std::uint8_t*>(bits);
                for (int row = 0; row < side; ++row)
                    for (int column = 0; column < side; ++column) {
                        const POINT at{x - half + column, y - half + row};
                        if (!PtInRect(&screen_, at)) continue;
                        const std::uint8_t* p = bgrx + (std::size_t(row) * std::size_t(side) + std::size_t(column)) * 4;
                        magnifier.pixels[std::size_t(row) * std::size_t(side) + std::size_t(column)] = {p[2], p[1],
                                                                                                        p[0], 255};
                    }
            }
            SelectObject(memory, previous);
        }
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return magnifier;
    }

    int side_;
    HWND overlay_ = nullptr;
    RECT screen_{};
    POINT last_{};
    UINT pressed_ = 0;
    Color press_color_;
    std::optional<Event> ending_;
};

}  // namespace

Result<std::unique_ptr<ScreenPicker>> open_windows(const Options& options)
{
    return std::unique_ptr<ScreenPicker>(std::make_unique<WindowsPicker>(options));
}

}  // namespace platform::screen_pick

#else

namespace platform::screen_pick {

Result<std::unique_ptr<ScreenPicker>> open_windows(const Options&) { return Error{kNotAvailable}; }

}  // namespace platform::screen_pick

#endif
