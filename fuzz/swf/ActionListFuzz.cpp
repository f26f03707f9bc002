// The action list readers: any bytes, taken as the body of a DoAction tag, read without going
// past the body; every action read writes exactly the size it reports; what was read writes as
// a well-formed list that reads back to the same bytes; and every action lists safely. The same
// bytes as the clip actions of a PlaceObject2, at versions 5 and 6, read without going past the
// tag, and what was read writes as records that read back to the same bytes.

#include "swf/SwfActionListing.h"
#include "swf/SwfBitWriter.h"
#include "swf/SwfDoAction.h"
#include "swf/SwfPlacement.h"
#include "tests/swf/SwfBufferReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

SwfBytes WriteList(DoActionTag& tag) {
    SwfBitWriter out(6);
    tag.WriteBody(out, false);
    return out.GetBuffer();
}

SwfBytes WritePlacement(PlaceObject2Tag& tag, UI8 version) {
    SwfBitWriter out(version);
    tag.Write(out);
    Check(!out.IsRefused());
    return out.GetBuffer();
}

// The bytes behind a PlaceObject2's flag byte (clip actions only) and depth 1.
void CheckClipActions(const SwfBytes& clipActions, UI8 version) {
    SwfBytes body{0x80, 0x01, 0x00};
    body.insert(body.end(), clipActions.begin(), clipActions.end());
    SwfBufferReader reader(body, version, UI32(body.size()));
    PlaceObject2Tag tag;
    UI32 consumed = tag.Read(reader);
    Check(!reader.Overran());
    Check(consumed <= body.size());
    for (const auto& record : tag.clipActions) {
        Check(record->eventFlags != 0 && record->actions != nullptr);
    }
    SwfBytes first = WritePlacement(tag, version);
    SwfBufferReader again(first, version);
    again.ReadTagHeader();
    PlaceObject2Tag copy;
    copy.Read(again);
    Check(again.AtEnd());
    Check(copy.clipActions.size() == tag.clipActions.size());
    Check(WritePlacement(copy, version) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0x100000)
        return 0;
    const SwfBytes body(data, data + size);

    SwfBufferReader reader(body, 6, UI32(size));
    DoActionTag tag;
    UI32 consumed = tag.Read(reader);
    Check(!reader.Overran());
    Check(consumed == reader.GetPosition() && consumed <= size);

    ActionTextCollector collector;
    for (const auto& action : tag.GetActions()) {
        SwfBitWriter one(6);
        Check(action->Write(one) == action->GetSize());
        Check(one.GetBuffer().size() == action->GetSize());
        if (auto* pool = dynamic_cast<const ConstantPoolAction*>(action.get()))
            collector.SetConstantPool(pool);
        if (auto* push = dynamic_cast<const PushAction*>(action.get()))
            collector.AddPushValues(*push);
        if (auto entry = PrintAction(*action))
            Check(!entry->text.empty() && entry->text[0] == L'\t' && entry->action);
    }

    if (!tag.GetActions().empty()) {
        SwfBytes first = WriteList(tag);
        SwfBufferReader again(first, 6, UI32(first.size()));
        DoActionTag copy;
        Check(copy.Read(again) == first.size());
        Check(!copy.IsMalformed());
        Check(copy.GetActions().size() == tag.GetActions().size());
        Check(WriteList(copy) == first);
    }

    SwfBufferReader idReader(body, 6, UI32(size));
    IdActionList list;
    Check(list.Read(idReader) <= size);
    Check(!idReader.Overran() || size < 2);

    CheckClipActions(body, 5);
    CheckClipActions(body, 6);
    return 0;
}
