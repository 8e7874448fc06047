// The demo's entry: obtain the engine, start it, build the scene, run, stop.
#include "camera.h"
#include "demo.h"
#include "scene.h"

OXU* g_engine = nullptr;

bool OnUpdate() { return false; }

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    g_engine = GetEngine();
    if (g_engine->Init()) {
        g_engine->SetUpdateCallback(OnUpdate);
        g_engine->SetRenderCallback(OnRender);
        BuildScene();
        g_engine->Run();
        g_engine->Shutdown();
    }
    g_engine->Release();
    return 0;
}
