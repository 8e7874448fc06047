// Key input: the messages it queues and GetKeyState as they are taken.
#include "host_fixture.h"

#include "keyboard.h"

#include <SDL.h>

namespace {

class KeyboardTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        RegisterClasses();
        window = Create("First");
        ASSERT_NE(window, nullptr);
    }

    void Press(int key, bool down) {
        const host::KeyInfo* info = host::FindKeyByVirtualKey(key);
        host::InputKey(window, key, info->scanCode, info->extended, down);
    }

    MSG Take(UINT remove = PM_REMOVE) {
        MSG message = {};
        EXPECT_TRUE(PeekMessageA(&message, nullptr, 0, 0, remove));
        return message;
    }

    static uint16_t State(int key) { return static_cast<uint16_t>(GetKeyState(key)); }

    // A key event as SDL reports it, for the one window there is.
    static void SdlKeyEvent(SDL_Scancode code, SDL_Keycode sym, bool down) {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = sym;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    HWND window = nullptr;
};

TEST_F(KeyboardTest, StateFollowsTheMessagesTakenNotTheInput) {
    Press(VK_UP, true);
    EXPECT_EQ(State(VK_UP), 0x0000);  // still in the queue
    Take(PM_NOREMOVE);
    EXPECT_EQ(State(VK_UP), 0x0000);
    Take();
    EXPECT_EQ(State(VK_UP), 0xFF81);  // down, toggled by the first press
    Press(VK_UP, false);
    EXPECT_EQ(State(VK_UP), 0xFF81);
    Take();
    EXPECT_EQ(State(VK_UP), 0x0001);  // up, the toggle stays
    Press(VK_UP, true);
    Take();
    EXPECT_EQ(State(VK_UP), 0xFF80);  // the second press toggles back
    Press(VK_UP, true);  // auto-repeat does not toggle
    Take();
    EXPECT_EQ(State(VK_UP), 0xFF80);
    EXPECT_EQ(State(VK_DOWN), 0x0000);
}

TEST_F(KeyboardTest, AsyncStateFollowsTheInputAheadOfTheMessages) {
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_UP)), 0x0000);
    Press(VK_UP, true);  // still in the queue: down all the same
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_UP)), 0x8000);
    EXPECT_EQ(State(VK_UP), 0x0000);
    Press(VK_UP, false);
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_UP)), 0x0000);
    // Input SDL holds is taken first.
    SdlKeyEvent(SDL_SCANCODE_Z, SDLK_z, true);
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState('Z')), 0x8000);
    SdlKeyEvent(SDL_SCANCODE_Z, SDLK_z, false);
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState('Z')), 0x0000);
    for (int key : {-1, 256, 0x10000}) EXPECT_EQ(GetAsyncKeyState(key), 0) << key;
}

TEST_F(KeyboardTest, KeyMessagesCarryTheUsualParameters) {
    struct Case {
        const char* what;
        int key;
        bool down;
        UINT message;
        uint32_t lParam;
    };
    // Repeat count 1, scan code, extended bit 24, Alt bit 29, previous
    // state bit 30, transition bit 31.
    const std::vector<Case> cases = {
        {"press", 'X', true, WM_KEYDOWN, 0x002D0001},
        {"repeat", 'X', true, WM_KEYDOWN, 0x402D0001},
        {"release", 'X', false, WM_KEYUP, 0xC02D0001},
        {"extended key", VK_LEFT, true, WM_KEYDOWN, 0x014B0001},
        {"extended release", VK_LEFT, false, WM_KEYUP, 0xC14B0001},
        {"alt", VK_MENU, true, WM_SYSKEYDOWN, 0x20380001},
        {"key with alt", VK_F4, true, WM_SYSKEYDOWN, 0x203E0001},
        {"release with alt", VK_F4, false, WM_SYSKEYUP, 0xE03E0001},
        {"alt release", VK_MENU, false, WM_SYSKEYUP, 0xE0380001},
        {"after alt", VK_F4, true, WM_KEYDOWN, 0x003E0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Press(c.key, c.down);
        const MSG message = Take();
        EXPECT_EQ(message.hwnd, window);
        EXPECT_EQ(message.message, c.message);
        EXPECT_EQ(message.wParam, static_cast<WPARAM>(c.key));
        EXPECT_EQ(static_cast<uint32_t>(message.lParam), c.lParam);
    }
}

TEST_F(KeyboardTest, ShiftIsDownWhileEitherSideIs) {
    host::InputKey(window, VK_SHIFT, 0x2A, false, true);  // left
    host::InputKey(window, VK_SHIFT, 0x36, false, true);  // right
    host::InputKey(window, VK_SHIFT, 0x2A, false, false);
    Take();
    Take();
    Take();
    EXPECT_TRUE(State(VK_SHIFT) & 0x8000);
    EXPECT_FALSE(State(VK_LSHIFT) & 0x8000);
    EXPECT_TRUE(State(VK_RSHIFT) & 0x8000);
    host::InputKey(window, VK_SHIFT, 0x36, false, false);
    Take();
    EXPECT_FALSE(State(VK_SHIFT) & 0x8000);
}

TEST_F(KeyboardTest, KeyNamesCoverTheScriptKeys) {
    struct Case {
        const char* name;
        int key;
    };
    const std::vector<Case> cases = {
        {"a", 'A'},         {"z", 'Z'},          {"0", '0'},           {"9", '9'},
        {"left", VK_LEFT},  {"up", VK_UP},       {"right", VK_RIGHT},  {"down", VK_DOWN},
        {"f1", VK_F1},      {"f12", VK_F12},     {"escape", VK_ESCAPE}, {"space", VK_SPACE},
        {"return", VK_RETURN}, {"shift", VK_SHIFT}, {"control", VK_CONTROL}, {"alt", VK_MENU},
    };
    for (const Case& c : cases) {
        const host::KeyInfo* info = host::FindKeyByName(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->virtualKey, c.key) << c.name;
        EXPECT_NE(info->scanCode, 0) << c.name;
    }
    EXPECT_EQ(host::FindKeyByName("Up"), nullptr);
    EXPECT_EQ(host::FindKeyByName("f13"), nullptr);
}

TEST_F(KeyboardTest, SdlKeysBecomeKeyMessagesAndUnknownKeysAreIgnored) {
    struct Case {
        const char* what;
        SDL_Scancode code;
        SDL_Keycode sym;
        int key;  // 0: no message
        uint32_t lParam;
    };
    const std::vector<Case> cases = {
        {"letter", SDL_SCANCODE_Q, SDLK_a, 'A', 0x001E0001},  // the layout decides
        {"the last letter", SDL_SCANCODE_Z, SDLK_z, 'Z', 0x002C0001},
        {"digit", SDL_SCANCODE_7, SDLK_7, '7', 0x00080001},
        {"the first digit", SDL_SCANCODE_0, SDLK_0, '0', 0x000B0001},
        {"the last digit", SDL_SCANCODE_9, SDLK_9, '9', 0x000A0001},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, VK_F1, 0x003B0001},
        {"F11", SDL_SCANCODE_F11, SDLK_F11, VK_F1 + 10, 0x00570001},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, VK_F12, 0x00580001},
        {"arrow", SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT, 0x014B0001},
        {"F13", SDL_SCANCODE_F13, SDLK_F13, 0, 0},
        {"caps lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0, 0},
        {"nothing", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdlKeyEvent(c.code, c.sym, true);
        SdlKeyEvent(c.code, c.sym, false);
        MSG message = {};
        if (c.key == 0) {
            EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << message.message;
            continue;
        }
        message = Take();
        EXPECT_EQ(message.message, UINT(WM_KEYDOWN));
        EXPECT_EQ(message.wParam, static_cast<WPARAM>(c.key));
        EXPECT_EQ(static_cast<uint32_t>(message.lParam), c.lParam);
        message = Take();
        EXPECT_EQ(message.message, UINT(WM_KEYUP));
        EXPECT_EQ(message.wParam, static_cast<WPARAM>(c.key));
    }
}

}  // namespace
