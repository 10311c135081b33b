/*
 * Maps each probe path to its command-line name and back, picks the default path from the current
 * GL context's renderer string, and makes renderers. MakeRendererOrNext walks the paths in enum
 * order from the one asked, calling MakeProbeRenderer on each until one is made, and gathers every
 * failure's reason into one exception.
 */
#include "solver/probe_renderer.h"

#include "platform/gl_objects.h"

#include <cstring>
#include <stdexcept>

const char* ProbePathName(TProbePath path)
{
    switch (path) {
    case TProbePath::Cpu: return "cpu";
    case TProbePath::Gl: return "gl";
    case TProbePath::Reference: return "reference";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

TProbePath DefaultProbePath()
{
    if (!GlContextIsCurrent())
        return TProbePath::Cpu;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A renderer string containing llvmpipe or softpipe marks a software GL, where the Cpu path's
    // pixels match the GL's.
    if (renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe")))
        return TProbePath::Cpu;
    return TProbePath::Gl;
}

std::optional<TProbePath> ProbePathNamed(const std::string& name)
{
    // The match is exact and case-sensitive, so "CPU" finds no path.
    for (TProbePath path : {TProbePath::Cpu, TProbePath::Gl, TProbePath::Reference})
        if (name == ProbePathName(path))
            return path;
    return std::nullopt;
}

std::unique_ptr<TProbeRenderer> MakeProbeRenderer(TProbePath path, const TRoom& room, TProbe& probe,
                                                  const TRendererSettings& settings, std::string& why)
{
    if (path != TProbePath::Cpu && !GlContextIsCurrent()) {
        why = "needs a GL context, and none is open here";
        return nullptr;
    }
    switch (path) {
    case TProbePath::Cpu: return MakeCpuRenderer(room, probe, settings, why);
    case TProbePath::Gl: return MakeGlRenderer(room, probe, why);
    case TProbePath::Reference: return MakeReferenceRenderer(room, probe);
    }
    return nullptr;
}

std::unique_ptr<TProbeRenderer> MakeRendererOrNext(TProbePath asked, const TRoom& room, TProbe& probe,
                                                   const TRendererSettings& settings,
                                                   const std::function<void(const std::string&)>& notice)
{
    std::string reasons;
    for (TProbePath path : {TProbePath::Cpu, TProbePath::Gl, TProbePath::Reference}) {
        // Paths before `asked` in the enum are skipped: asking Gl tries Gl, then Reference, never
        // Cpu.
        if (path < asked)
            continue;
        std::string why;
        std::unique_ptr<TProbeRenderer> renderer = MakeProbeRenderer(path, room, probe, settings, why);
        if (renderer)
            return renderer;
        const std::string text = std::string("the ") + ProbePathName(path) + " probe path " + why;
        // Reference is the last path, so its failure gets no notice and goes only into the thrown
        // reasons.
        if (path != TProbePath::Reference && notice)
            notice(text + "; trying the next");
        reasons += (reasons.empty() ? "" : "; ") + text;
    }
    throw std::runtime_error("no probe path can draw this room here: " + reasons);
}
