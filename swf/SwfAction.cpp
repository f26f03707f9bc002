/*
 * Reads and writes action records and maps action codes to labels and objects. The base class
 * supplies the code-only record and the helpers that keep a read within the record's Length. Both
 * lookup functions expand the same SWF_PLAIN_ACTIONS list, so labels and classes stay in step,
 * with Call added by hand.
 */
#include "swf/SwfAction.h"

#include "swf/SwfBitWriter.h"

UI32 SwfAction::Write(SwfBitWriter& out) {
    out.WriteUI8(GetActionCode());
    return 1;
}

void SwfAction::Relocate(SI32, SI32, SI32) {}

UI32 SwfAction::FinishRecord(SwfTagReader& in, UI32 start, UI16 length) {
    // The 2 is the Length field itself. With start 10 and length 4 the record ends at 16; a read
    // that stopped at 13 is moved there, and 6 is returned.
    UI32 end = start + 2 + length;
    if (in.GetPosition() < end) {
        in.Seek(end);
    }
    return in.GetPosition() - start;
}

void SwfAction::ReadRecordString(SwfTagReader& in, WideString& out, UI32 recordEnd, bool flag) {
    UI32 position = in.GetPosition();
    // Checked before the subtraction below, which is unsigned and would wrap to a huge limit past
    // the record's end.
    if (position >= recordEnd) {
        out.clear();
        return;
    }
    in.ReadString(out, recordEnd - position, flag);
}

UI32 CallAction::Read(SwfTagReader& in) {
    // Taken before the Length is read, as FinishRecord counts those two bytes.
    UI32 start = in.GetPosition();
    return FinishRecord(in, start, in.ReadUI16());
}

UI32 CallAction::Write(SwfBitWriter& out) {
    out.WriteUI8(kActionCall);
    out.WriteUI16(0);
    return 3;
}

const wchar_t* PlainActionLabel(UI8 code) {
    switch (code) {
#define SWF_PLAIN_LABEL(c, label)                                                                  \
    case c:                                                                                        \
        return L"" #label;
        SWF_PLAIN_ACTIONS(SWF_PLAIN_LABEL)
#undef SWF_PLAIN_LABEL
    case kActionCall:
        return L"Call";
    default:
        return nullptr;
    }
}

std::unique_ptr<SwfAction> NewPlainAction(UI8 code) {
    switch (code) {
#define SWF_PLAIN_NEW(c, label)                                                                    \
    case c:                                                                                        \
        return std::make_unique<label##Action>();
        SWF_PLAIN_ACTIONS(SWF_PLAIN_NEW)
#undef SWF_PLAIN_NEW
    case kActionCall:
        return std::make_unique<CallAction>();
    default:
        return nullptr;
    }
}

UI32 RawAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // Reading again into the same object replaces the old payload.
    payload_.clear();
    if (code_ & 0x80) {
        length_ = in.ReadUI16();
        payload_.reserve(length_);
        for (UI32 i = 0; i < length_; ++i) {
            payload_.push_back(in.ReadUI8());
        }
    } else {
        length_ = 0;
    }
    return in.GetPosition() - start;
}

UI32 RawAction::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    out.WriteUI8(code_);
    if (code_ & 0x80) {
        // The Length field has 16 bits and cannot express more than 0xFFFF bytes.
        if (payload_.size() > 0xFFFF) {
            out.Refuse();
        }
        out.WriteUI16(UI16(payload_.size()));
        out.WriteBytes(payload_);
    }
    // A 5-byte payload gives 8: one code byte, two for the Length and the payload.
    return out.GetByteCount() - before;
}

UI16 RawAction::GetSize() const {
    return code_ < 0x80 ? 1 : UI16(3 + length_);
}
