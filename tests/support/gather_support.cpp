/*
 * Runs the lighting for tests in three ways: a load followed by a gathering, a pass texel by texel
 * with the single GL probe, and one batch of the batched path through its four calls in order.
 */
#include "tests/support/gather_support.h"

#include "solver/texel_walk.h"

TGatherResult LoadAndGather(TRoom& room, const std::string& sceneFolder, const TPassOptions& options)
{
    LoadRoom(room, sceneFolder);
    return GatherLight(room, options);
}

void GatherPass(TRoom& room, TRoomTextures& textures, TProbe& probe, TGlProbe& gl)
{
    TPassWalk walk;
    TTexelProbe texel;
    // NextTexelProbes is asked for one probe, and any other count ends the pass. The textures are
    // uploaded only after every texel's colour has been added.
    while (NextTexelProbes(room, walk, probe.Random, &texel, 1) == 1)
        AddProbeColour(room, texel,
                       RenderProbe(gl, probe, room, textures, texel.Centre,
                                   texel.Normal, texel.Up));
    UploadLightmapTextures(room, textures);
}

void RenderFastProbes(TFastProbe& fast, TProbe& probe, const TRoom& room, const TTexelProbe* probes, int count,
                      TVector3* colours)
{
    // The slot returned here ties this batch's draw, read-back and averaging together.
    const int slot = PrepareFastProbes(fast, probe, probes, count);
    DrawFastProbes(fast, probe, room, slot, count);
    ReadFastProbes(fast, probe, slot, count);
    AverageFastProbes(fast, probe, slot, count, colours);
}
