// MessageBoxA and MessageBoxW headless: the text on standard error, one
// line, and the default button's answer at once.
#include "host_fixture.h"

#include <string>

namespace {

using MessageBoxTest = HostTest;

TEST_F(MessageBoxTest, HeadlessTheDefaultButtonAnswersAtOnce) {
    struct Case {
        UINT type;
        int answer;  // 0: refused
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},  // past the buttons: the first
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, IDNO},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON4, IDCANCEL},
        {7, 0},  // no such buttons
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Question", c.type), c.answer) << std::hex << c.type;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.answer ? "host: message box \"Question\": Save?\n" : "")
            << std::hex << c.type;
    }
}

TEST_F(MessageBoxTest, TheTextIsOneLineOfUtf8) {
    struct Case {
        const wchar_t* text;
        const wchar_t* caption;
        const char* line;
    };
    const Case cases[] = {
        {L"caf\u00E9\nsecond line", L"\u03A9", "host: message box \"\u03A9\": caf\u00E9\\x0Asecond line\n"},
        {L"", nullptr, "host: message box \"Error\": \n"},  // Windows' caption when none is given
        {nullptr, L"t", "host: message box \"t\": \n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxW(nullptr, c.text, c.caption, MB_OK), IDOK);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

}  // namespace
