#include "solver/probe_renderer.h"

#include "platform/gl.h"

#include <cstring>

const char* ProbePathName(TProbePath path)
{
    switch (path) {
    case TProbePath::Cpu: return "cpu";
    case TProbePath::Gl: return "gl";
    case TProbePath::Reference: return "reference";
    }
    return "?";
}

TProbePath DefaultProbePath()
{
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe")))
        return TProbePath::Cpu;
    return TProbePath::Gl;
}

std::optional<TProbePath> ProbePathNamed(const std::string& name)
{
    for (TProbePath path : {TProbePath::Cpu, TProbePath::Gl, TProbePath::Reference})
        if (name == ProbePathName(path))
            return path;
    return std::nullopt;
}

std::unique_ptr<TProbeRenderer> MakeProbeRenderer(TProbePath path, const TRoom& room, TProbe& probe,
                                                  const TRendererSettings& settings, std::string& why)
{
    switch (path) {
    case TProbePath::Cpu: return MakeCpuRenderer(room, probe, settings, why);
    case TProbePath::Gl: return MakeGlRenderer(room, probe, why);
    case TProbePath::Reference: return MakeReferenceRenderer(room, probe);
    }
    return nullptr;
}
