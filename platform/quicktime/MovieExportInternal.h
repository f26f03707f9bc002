// The component instance behind ComponentInstance, shared by the graphics exporters and the
// movie exporter inside platform/quicktime.
#pragma once

#include "platform/quicktime/ExportComponents.h"
#include "platform/quicktime/Movies.h"

struct ComponentInstanceRecord {
    OSType type = 0;
    OSType subtype = 0;
    // Graphics exporters.
    PixMapHandle input = nullptr;
    long depth = 32;
    bool hasOutput = false;
    FSSpec output{};
    // Movie exporter.
    SoundDescription sound{};
    bool hasSound = false;
};
