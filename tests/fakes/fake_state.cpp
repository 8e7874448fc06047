#include "fake_state.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace fake {

State& state() {
    static State s;
    return s;
}

void Reset() { state() = State(); }

void ClearCalls() {
    state().calls.clear();
    state().debugOutput.clear();
}

Script& script() { return state().script; }

void Record(std::string call) { state().calls.push_back(std::move(call)); }

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string Name(const void* object) {
    if (!object) return "null";
    for (const auto& owned : state().objects)
        if (dynamic_cast<const void*>(owned.get()) == object ||
            static_cast<const void*>(owned.get()) == object)
            return owned->name();
    return Format("%p", object);
}

namespace {

std::string NameOfCall(const std::string& call) { return call.substr(0, call.find('(')); }

std::vector<std::string> Filter(std::initializer_list<const char*> names, bool keep) {
    std::vector<std::string> out;
    for (const std::string& call : state().calls) {
        const std::string name = NameOfCall(call);
        const bool listed =
            std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
        if (listed == keep) out.push_back(call);
    }
    return out;
}

}  // namespace

const std::vector<std::string>& Calls() { return state().calls; }
std::vector<std::string> Only(std::initializer_list<const char*> names) {
    return Filter(names, true);
}
std::vector<std::string> Except(std::initializer_list<const char*> names) {
    return Filter(names, false);
}

const std::vector<std::string>& DebugOutput() { return state().debugOutput; }

std::string DebugText() {
    std::string text;
    for (const std::string& line : state().debugOutput) text += line;
    return text;
}

const WNDCLASSA& RegisteredClass() { return state().lastClass; }
bool ClassRegistered(const std::string& name) { return state().classes.count(name) != 0; }

const Window* FindWindow(HWND window) {
    auto found = state().windows.find(window);
    return found == state().windows.end() ? nullptr : &found->second;
}

HWND LastWindow() { return state().lastWindow; }

void PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    state().messages.push_back(msg);
}

int TimerPeriodsOpen() { return state().timerPeriods; }

const std::vector<D3DPRESENT_PARAMETERS>& DevicePresentParams() { return state().presentParams; }
const std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX>& Transforms() { return state().transforms; }
const std::vector<Draw>& Draws() { return state().draws; }
int PresentCount() { return state().presents; }

int LiveObjects() {
    return static_cast<int>(std::count_if(state().objects.begin(), state().objects.end(),
                                          [](const auto& o) { return o->refCount() > 0; }));
}

ULONG RefCountOf(IUnknown* object) {
    for (const auto& owned : state().objects)
        if (dynamic_cast<IUnknown*>(owned.get()) == object) return owned->refCount();
    throw std::invalid_argument("not an object of the fake platform");
}

Object::Object(const char* interfaceName, const char* kind) : interface_(interfaceName) {
    name_ = Format("%s%d", kind, ++state().objectsOfKind[kind]);
}

ULONG Object::AddRefObject() {
    Record(Format("%s::AddRef(%s)", interface_.c_str(), name_.c_str()));
    return ++refCount_;
}

ULONG Object::ReleaseObject() {
    Record(Format("%s::Release(%s)", interface_.c_str(), name_.c_str()));
    if (refCount_ == 0) throw std::logic_error(name_ + " released more often than referenced");
    return --refCount_;
}

}  // namespace fake
