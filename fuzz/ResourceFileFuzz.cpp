// The resource file reader: any bytes either open as a resource file whose every resource loads
// within bounds, or are refused with an error status.
// fuzz-deps: platform_resources

#include "platform/resources/MacMemory.h"
#include "platform/resources/ResourceFileInternal.h"
#include "platform/resources/Resources.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    short ref = resources::OpenResourceBytes(std::vector<UInt8>(data, data + size));
    if (ref < 0) {
        if (ResError() != mapReadErr)
            std::abort();
        return 0;
    }
    for (auto [type, id] : resources::ListResources(ref)) {
        Handle h =
            type == 'CURS' ? reinterpret_cast<Handle>(GetCursor(id)) : Get1Resource(type, id);
        if (type != 'CURS' && !h)
            std::abort();
        if (h) {
            volatile UInt8 sum = 0;
            Size n = GetHandleSize(h);
            for (Size i = 0; i < n; ++i)
                sum = UInt8(sum + UInt8((*h)[i]));
            Str255 name;
            short rid;
            ResType rtype;
            GetResInfo(h, &rid, &rtype, name);
            ReleaseResource(h);
        }
    }
    CloseResFile(ref);
    return 0;
}
