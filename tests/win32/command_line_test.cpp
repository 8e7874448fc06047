// main's arguments as the command line a Windows program is given: what
// the usual Windows parsing of it gives back is each argument as it was.
#include "command_line.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<const char*> arguments;  // after the program's name
    std::wstring line;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, IsTheArgumentsAsWindowsWritesThem) {
    const Case& c = GetParam();
    std::vector<const char*> argv = {"oxu_demo"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(host::CommandLineFromArguments(int(argv.size()), argv.data()), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        Case{"none", {}, L""},
        Case{"plain words", {"one", "two"}, L"one two"},
        Case{"a space quotes it", {"one", "two three"}, L"one \"two three\""},
        Case{"a tab quotes it", {"a\tb"}, L"\"a\tb\""},
        Case{"empty is quoted", {"", "x"}, L"\"\" x"},
        Case{"quotes are escaped", {"say \"hi\""}, L"\"say \\\"hi\\\"\""},
        Case{"a quote without a space", {"a\"b"}, L"a\\\"b"},
        Case{"backslashes alone stay", {"C:\\dir\\", "a\\b"}, L"C:\\dir\\ a\\b"},
        Case{"backslashes before a closing quote double", {"C:\\my dir\\"},
             L"\"C:\\my dir\\\\\""},
        Case{"backslashes before a quote double", {"a\\\"b"}, L"a\\\\\\\"b"},
        Case{"UTF-8 is decoded", {"\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80"},
             std::wstring(L"\u00E9t\u00E9 ") + wchar_t(0x1F600)},
        Case{"bytes that do not decode", {"a\xFF" "b", "\xC3", "\xED\xA0\x80"},
             L"a\uFFFDb \uFFFD \uFFFD\uFFFD\uFFFD"},
        Case{"the surrogates' last, and the first after them", {"\xED\xBF\xBF", "\xEE\x80\x80"},
             L"\uFFFD\uFFFD\uFFFD \uE000"}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
        return name;
    });

}  // namespace
