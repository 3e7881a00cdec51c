// Clicks the close button of the program's window, as a user does: WM_CLOSE to the top-level window of the
// class "Velmora_P3D". Exit code 0 when the window was found, 1 otherwise.
#include <windows.h>

int main() {
    const HWND window = FindWindowW(L"Velmora_P3D", nullptr);
    if (window == nullptr) {
        return 1;
    }
    return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE ? 0 : 1;
}
