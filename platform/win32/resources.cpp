// The stock icons, cursors and GDI objects: handles only, nothing is drawn.
#include <windows.h>

#include <cstdint>

namespace {

// Distinct, never dereferenced handle values.
uintptr_t StockHandle(uintptr_t kind, uintptr_t id) { return (kind << 20) | id; }

uintptr_t ResourceId(LPCSTR name) { return reinterpret_cast<uintptr_t>(name); }

bool IsSystemIcon(uintptr_t id) { return id >= 32512 && id <= 32518; }

bool IsSystemCursor(uintptr_t id) {
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

}  // namespace

extern "C" {

// The program has no resources of its own, so only the system's load.
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    const uintptr_t id = ResourceId(lpIconName);
    if (hInstance || !IsSystemIcon(id)) return nullptr;
    return reinterpret_cast<HICON>(StockHandle(1, id));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    const uintptr_t id = ResourceId(lpCursorName);
    if (hInstance || !IsSystemCursor(id)) return nullptr;
    return reinterpret_cast<HCURSOR>(StockHandle(2, id));
}

// Brushes 0 to 5, pens 6 to 8, fonts and palette 10 to 17, DC brush and pen 18, 19.
HGDIOBJ WINAPI GetStockObject(int i) {
    if (i < 0 || i > 19 || i == 9) return nullptr;
    return reinterpret_cast<HGDIOBJ>(StockHandle(3, static_cast<uintptr_t>(i) + 1));
}

}  // extern "C"
