/*
 * Reads and writes the action records that carry a payload, and works out their sizes. A Read
 * starts at the Length field, with the ActionCode already consumed, takes its fields and ends in
 * FinishRecord. A Write sends the Length ahead of the fields, so the payload size must be known
 * first, and the size helpers, GetSize and Write have to agree byte for byte. Branches rely on the
 * same sizes, because they measure jumps by the GetSize of other actions. Re-rooting prefixes
 * change the written bytes and the sizes, but not the stored texts.
 */
#include "swf/SwfPayloadActions.h"

#include "swf/SwfBitWriter.h"

#include <cstring>

UI32 SwfStringLength(const WideString& text) {
    // Counts UTF-8 bytes, not characters: "é" counts 2. Length fields are right only while
    // WriteWideString emits the same bytes.
    return UI32(EncodeUtf8(text).size());
}

namespace {

// ActionCode and Length. A payload longer than the UI16 Length can say cannot be written.
void WriteRecordHeader(SwfBitWriter& out, UI8 code, UI32 length) {
    // 0xFFFF is the largest Length that passes. After a refusal the header is still written with
    // the low 16 bits, so callers carry on and return their byte count as usual.
    if (length > 0xFFFF) {
        out.Refuse();
    }
    out.WriteUI8(code);
    out.WriteUI16(UI16(length));
}

// The Length of a DefineFunction record: its name, parameter count, parameters and code size.
UI32 DefineFunctionLength(const DefineFunctionAction& action) {
    // One terminator for the name, then two bytes each for the parameter count and the code size.
    // A function "f" with one parameter "ab" gives 1 + 5 + 3 = 9. The body is not part of the
    // record and is not counted.
    UI32 length = SwfStringLength(action.name) + 1 + 2 + 2;
    for (const WideString& parameter : action.parameters) {
        length += SwfStringLength(parameter) + 1;
    }
    return length;
}

// A text and its terminator.
void WriteSwfString(SwfBitWriter& out, const WideString& text) {
    out.WriteWideString(text);
    out.WriteUI8(0);
}

UI16 AddFrame(UI16 frame, SI32 delta) {
    // Adding as unsigned makes a negative delta work by wrapping: frame 10 with delta -3 gives 7.
    // The result is cut to 16 bits without a range check, so the caller must choose a delta that
    // keeps the frame between 0 and 65535.
    return UI16(UI32(frame) + UI32(delta));
}

} // namespace

// GotoFrame

UI32 GotoFrameAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    frame = in.ReadUI16();
    return FinishRecord(in, start, length);
}

UI32 GotoFrameAction::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // The 2 is the payload alone; GetSize reports 5 because it adds the code byte and the two
    // Length bytes.
    WriteRecordHeader(out, kActionGotoFrame, 2);
    out.WriteUI16(frame);
    return out.GetByteCount() - before;
}

void GotoFrameAction::Relocate(SI32, SI32, SI32 frameDelta) {
    frame = AddFrame(frame, frameDelta);
}

// GetURL

UI32 GetURLAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    // Length does not count its own two bytes, so the record ends at start + 2 + length. Both
    // strings share this limit, which keeps a missing terminator in the first from drawing in the
    // next action.
    UI32 end = start + 2 + length;
    ReadRecordString(in, url, end, false);
    ReadRecordString(in, target, end, false);
    return FinishRecord(in, start, length);
}

UI32 GetURLAction::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // The extra 2 is one terminator for each string, present even when a string is empty. An empty
    // url and target therefore still give a Length of 2.
    WriteRecordHeader(out, kActionGetURL, SwfStringLength(url) + SwfStringLength(target) + 2);
    WriteSwfString(out, url);
    WriteSwfString(out, target);
    return out.GetByteCount() - before;
}

UI16 GetURLAction::GetSize() const {
    return UI16(3 + SwfStringLength(url) + SwfStringLength(target) + 2);
}

// StoreRegister

UI32 StoreRegisterAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    registerNumber = in.ReadUI8();
    return FinishRecord(in, start, length);
}

UI32 StoreRegisterAction::Write(SwfBitWriter& out) {
    WriteRecordHeader(out, kActionStoreRegister, 1);
    out.WriteUI8(registerNumber);
    // A fixed-size record: code, two Length bytes and one register byte. The number must stay
    // equal to the GetSize in the header.
    return 4;
}

// ConstantPool

UI32 ConstantPoolAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    UI32 end = start + 2 + length;
    in.ReadUI16(); // the Count: the strings are read up to the record's end instead
    // The limit is the byte position, not the stored Count, so a wrong Count neither loses strings
    // nor reads beyond the record. Strings are added after those already in the pool.
    for (UI32 position = in.GetPosition(); position < end;) {
        WideString text;
        ReadRecordString(in, text, end, true);
        UI32 now = in.GetPosition();
        // Each string takes at least its terminator, so a position that stands still means no
        // progress is possible. Without this test a Length larger than the remaining data would
        // loop forever.
        if (now <= position) {
            break; // the reader has no data left
        }
        strings_.push_back(std::move(text));
        position = now;
    }
    return FinishRecord(in, start, length);
}

SwfBytes ConstantPoolAction::EncodePayload() const {
    SwfBitWriter block(4);
    // Works on a copy because the method is const and GetSize calls it too; Write is what updates
    // the member.
    WideString prefix = prefix_;
    for (const WideString& text : strings_) {
        block.WriteWideString(text);
        // The prefix goes between the text and its terminator, so both form one string: "_root"
        // with prefix "/ab" becomes "_root.ab". The match is on the whole string, so "_root.x" is
        // written as it stands.
        if (!prefix.empty() && text == L"_root") {
            prefix[0] = L'.';
            block.WriteWideString(prefix);
        }
        block.WriteUI8(0);
    }
    SwfBitWriter payload(4);
    // The cast cannot silently drop strings from a written record: more than 65535 of them need
    // more than 65535 terminator bytes, and Write then refuses the record for its Length.
    payload.WriteUI16(UI16(strings_.size()));
    payload.Append(block);
    return payload.GetBuffer();
}

UI32 ConstantPoolAction::Write(SwfBitWriter& out) {
    if (!prefix_.empty()) {
        // The member changes only when a "_root" is present, so GetRerootingPrefix returns the
        // prefix as set if nothing was re-rooted.
        for (const WideString& text : strings_) {
            if (text == L"_root") {
                prefix_[0] = L'.'; // the prefix keeps the character it was written with
                break;
            }
        }
    }
    UI32 before = out.GetByteCount();
    // The payload is encoded in full first, since its size has to go into the header before it.
    SwfBytes payload = EncodePayload();
    WriteRecordHeader(out, kActionConstantPool, UI32(payload.size()));
    out.WriteBytes(payload);
    return out.GetByteCount() - before;
}

UI16 ConstantPoolAction::GetSize() const {
    // Encodes the whole pool to measure it, so the size includes the re-rooting but each call
    // costs as much as a write.
    return UI16(3 + EncodePayload().size());
}

WideString ConstantPoolAction::GetString(SI32 index) const {
    // This test has to come first, because calling back() on an empty vector is undefined.
    if (strings_.empty()) {
        return WideString();
    }
    if (index < 0 || size_t(index) >= strings_.size()) {
        return strings_.back();
    }
    return strings_[size_t(index)];
}

void ConstantPoolAction::Clear() {
    strings_.clear();
    prefix_.clear();
}

void ConstantPoolAction::Assign(const ConstantPoolAction& other) {
    if (&other != this) {
        strings_ = other.strings_;
        prefix_ = other.prefix_;
    }
}

// WaitForFrame

UI32 WaitForFrameAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    frame = in.ReadUI16();
    skipCount = in.ReadUI8();
    return FinishRecord(in, start, length);
}

UI32 WaitForFrameAction::Write(SwfBitWriter& out) {
    WriteRecordHeader(out, kActionWaitForFrame, 3);
    out.WriteUI16(frame);
    out.WriteUI8(skipCount);
    return 6;
}

void WaitForFrameAction::Relocate(SI32, SI32, SI32 frameDelta) {
    // Only the frame number shifts; skipCount is no frame number and keeps its value.
    frame = AddFrame(frame, frameDelta);
}

// SetTarget

UI32 SetTargetAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    ReadRecordString(in, target, start + 2 + length, true);
    return FinishRecord(in, start, length);
}

UI32 SetTargetAction::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    WriteRecordHeader(out, kActionSetTarget,
                      SwfStringLength(targetPrefix) + SwfStringLength(target) + 1);
    out.WriteWideString(targetPrefix);
    WriteSwfString(out, target);
    return out.GetByteCount() - before;
}

UI16 SetTargetAction::GetSize() const {
    // Must count the same parts as Write, prefix included, or a branch that jumps over this action
    // gets a wrong offset.
    return UI16(3 + SwfStringLength(targetPrefix) + SwfStringLength(target) + 1);
}

// GotoLabel

UI32 GotoLabelAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    ReadRecordString(in, label, start + 2 + length, false);
    return FinishRecord(in, start, length);
}

UI32 GotoLabelAction::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    WriteRecordHeader(out, kActionGotoLabel, SwfStringLength(label) + 1);
    WriteSwfString(out, label);
    return out.GetByteCount() - before;
}

UI16 GotoLabelAction::GetSize() const {
    return UI16(3 + SwfStringLength(label) + 1);
}

// WaitForFrame2

UI32 WaitForFrame2Action::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    skipCount = in.ReadUI8();
    return FinishRecord(in, start, length);
}

UI32 WaitForFrame2Action::Write(SwfBitWriter& out) {
    WriteRecordHeader(out, kActionWaitForFrame2, 1);
    out.WriteUI8(skipCount);
    return 4;
}

// With

UI32 WithAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    // Cleared first because a record without a name leaves the field untouched below, and a reused
    // object would keep its old name.
    name.clear();
    blockSize = in.ReadUI16();
    // The block size takes two bytes, so a third is the least that can hold a name, if only its
    // terminator.
    if (length >= 3) {
        ReadRecordString(in, name, start + 2 + length, false);
    }
    return FinishRecord(in, start, length);
}

UI32 WithAction::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // Without a name not even a terminator is written, giving Length 2. The name "ab" gives 5: two
    // bytes of block size, two of text and the terminator.
    WriteRecordHeader(out, kActionWith, name.empty() ? 2 : SwfStringLength(name) + 3);
    out.WriteUI16(blockSize);
    if (!name.empty()) {
        WriteSwfString(out, name);
    }
    return out.GetByteCount() - before;
}

UI16 WithAction::GetSize() const {
    return UI16(3 + (name.empty() ? 2 : SwfStringLength(name) + 3));
}

// Push

UI32 PushValue::GetSize() const {
    switch (type) {
    case kString:
        // The 2 is the type byte and the terminator, so "abc" takes 5 bytes.
        return SwfStringLength(text) + 2;
    case kFloat:
    case kInteger:
        return 5;
    case kRegister:
    case kBoolean:
    case kConstant8:
        return 2;
    case kDouble:
        return 9;
    case kConstant16:
        return 3;
    default:
        // Null and undefined are a type byte with nothing after it.
        return 1;
    }
}

UI32 PushAction::Add(PushValue value, UI32 position) {
    // Measured before the value is moved into the list, since its text may be gone afterwards.
    // Every Add method passes through here, which keeps valueSizeTotal_ equal to the sum of the
    // sizes in values_.
    UI32 size = value.GetSize();
    if (position < values_.size()) {
        values_.insert(values_.begin() + position, std::move(value));
    } else {
        values_.push_back(std::move(value));
    }
    valueSizeTotal_ += size;
    return size;
}

UI32 PushAction::AddString(const WideString& text, UI32 position) {
    PushValue value;
    value.type = PushValue::kString;
    value.text = text;
    return Add(std::move(value), position);
}

namespace {
PushValue MakeValue(UI8 type, UI32 bits) {
    PushValue value;
    value.type = type;
    value.bits = bits;
    return value;
}
} // namespace

UI32 PushAction::AddFloat(UI32 bits, UI32 position) {
    return Add(MakeValue(PushValue::kFloat, bits), position);
}

UI32 PushAction::AddNull(UI32 position) {
    return Add(MakeValue(PushValue::kNull, 0), position);
}

UI32 PushAction::AddUndefined(UI32 position) {
    return Add(MakeValue(PushValue::kUndefined, 0), position);
}

UI32 PushAction::AddRegister(UI8 registerNumber, UI32 position) {
    return Add(MakeValue(PushValue::kRegister, registerNumber), position);
}

UI32 PushAction::AddBoolean(UI8 value, UI32 position) {
    return Add(MakeValue(PushValue::kBoolean, value), position);
}

UI32 PushAction::AddDouble(double number, UI32 position) {
    PushValue value = MakeValue(PushValue::kDouble, 0);
    value.number = number;
    return Add(std::move(value), position);
}

UI32 PushAction::AddInteger(UI32 value, UI32 position) {
    return Add(MakeValue(PushValue::kInteger, value), position);
}

UI32 PushAction::AddConstant8(UI8 index, UI32 position) {
    return Add(MakeValue(PushValue::kConstant8, index), position);
}

UI32 PushAction::AddConstant16(UI16 index, UI32 position) {
    return Add(MakeValue(PushValue::kConstant16, index), position);
}

void PushAction::Clear() {
    values_.clear();
    valueSizeTotal_ = 0;
    prefix_.clear();
}

void PushAction::Assign(const PushAction& other) {
    // Clear would empty the source as well if an action were assigned to itself.
    if (&other == this) {
        return;
    }
    // Values are added one by one so that the size total is rebuilt with them. The prefix is
    // copied last because Clear empties it.
    Clear();
    for (const PushValue& value : other.values_) {
        Add(value, kAppend);
    }
    prefix_ = other.prefix_;
}

namespace {
bool IsRootedPath(const WideString& text) {
    return !text.empty() && text[0] == L'/';
}
bool IsRoot(const WideString& text) {
    return text == L"_root";
}
} // namespace

UI32 PushAction::GetExtraLength() const {
    if (prefix_.empty()) {
        return 0;
    }
    UI32 extra = 0;
    for (const PushValue& value : values_) {
        // Must select the same strings as the re-rooting branches in Write, because the Length
        // depends on it. The prefix holds bytes already, so size() is its wire length; replacing
        // its first byte does not alter that.
        if (value.type == PushValue::kString && (IsRootedPath(value.text) || IsRoot(value.text))) {
            extra += UI32(prefix_.size());
        }
    }
    return extra;
}

UI16 PushAction::GetSize() const {
    return UI16(3 + valueSizeTotal_ + GetExtraLength());
}

UI32 PushAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    UI32 end = start + 2 + length;
    // Values carry no count, so they are read until the record's bytes are used up. They are
    // appended to the values already held.
    for (UI32 position = in.GetPosition(); position < end;) {
        UI8 type = in.ReadUI8();
        // A type byte that did not move the position means the data has ended; going on would add
        // values without end.
        if (in.GetPosition() <= position) {
            break; // the reader has no data left
        }
        switch (type) {
        case PushValue::kString: {
            WideString text;
            ReadRecordString(in, text, end, true);
            AddString(text);
            break;
        }
        case PushValue::kFloat:
            AddFloat(in.ReadUI32());
            break;
        case PushValue::kUndefined:
            AddUndefined();
            break;
        case PushValue::kRegister:
            AddRegister(in.ReadUI8());
            break;
        case PushValue::kBoolean:
            AddBoolean(in.ReadUI8());
            break;
        case PushValue::kDouble: {
            // The high word first, each word least significant byte first.
            UI32 high = in.ReadUI32();
            UI32 low = in.ReadUI32();
            // The words are swapped compared with a plain little-endian double: the bytes 00 00 F0
            // 3F 00 00 00 00 give 0x3FF0000000000000, which is 1.0. Copying the bits with memcpy
            // avoids reading one type through a pointer to another.
            uint64_t bits = (uint64_t(high) << 32) | low;
            double number;
            std::memcpy(&number, &bits, sizeof number);
            AddDouble(number);
            break;
        }
        case PushValue::kInteger:
            AddInteger(in.ReadUI32());
            break;
        case PushValue::kConstant8:
            AddConstant8(in.ReadUI8());
            break;
        case PushValue::kConstant16:
            AddConstant16(in.ReadUI16());
            break;
        default:
            // Null, and the types this reader does not know: the type byte alone.
            AddNull();
            break;
        }
        position = in.GetPosition();
    }
    return FinishRecord(in, start, length);
}

UI32 PushAction::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // The value sizes leave the prefix out, so the re-rooting bytes are added here; both must be
    // final before the loop starts.
    WriteRecordHeader(out, kActionPush, UI32(valueSizeTotal_) + GetExtraLength());
    for (const PushValue& value : values_) {
        out.WriteUI8(value.type);
        switch (value.type) {
        case PushValue::kString:
            // With prefix "xab", "/b" is written as "/ab/b" and "_root" as "_root.ab". The changed
            // first byte stays in the member, but each branch sets it again before use, so mixed
            // strings do not disturb each other.
            if (!prefix_.empty() && IsRootedPath(value.text)) {
                prefix_[0] = '/';
                out.WriteString(prefix_);
                out.WriteWideString(value.text);
            } else if (!prefix_.empty() && IsRoot(value.text)) {
                prefix_[0] = '.';
                out.WriteWideString(value.text);
                out.WriteString(prefix_);
            } else {
                out.WriteWideString(value.text);
            }
            out.WriteUI8(0);
            break;
        case PushValue::kFloat:
        case PushValue::kInteger:
            out.WriteUI32(value.bits);
            break;
        case PushValue::kRegister:
        case PushValue::kBoolean:
        case PushValue::kConstant8:
            out.WriteUI8(UI8(value.bits));
            break;
        case PushValue::kConstant16:
            out.WriteUI16(UI16(value.bits));
            break;
        case PushValue::kDouble: {
            uint64_t bits;
            std::memcpy(&bits, &value.number, sizeof bits);
            // High word first, the order in which Read takes the two words.
            out.WriteUI32(UI32(bits >> 32));
            out.WriteUI32(UI32(bits));
            break;
        }
        default:
            break;
        }
    }
    return out.GetByteCount() - before;
}

// Branch and BranchIfTrue

UI32 BranchActionBase::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    offset = SI16(in.ReadUI16());
    return FinishRecord(in, start, length);
}

UI32 BranchActionBase::Write(SwfBitWriter& out) {
    SI16 written = offset;
    // An offset of 0 asks for a computed jump. To use it, collect the actions while the old
    // forward offset is still set, then zero the offset and edit them: a jump over a GotoFrame (5)
    // and a StoreRegister (4) is written as 9. The member itself stays 0, so a later Write
    // measures again.
    if (written == 0) {
        UI32 sum = 0;
        for (const SwfAction* action : jumped_) {
            sum += action->GetSize();
        }
        written = SI16(sum);
    }
    WriteRecordHeader(out, GetActionCode(), 2);
    out.WriteSI16(written);
    return 5;
}

void BranchActionBase::CollectJumpedActions(const std::unique_ptr<SwfAction>* listPosition,
                                            UI32 actionsAfter, UI32 actionsBefore) {
    // Earlier pointers are dropped in every case, so calling this with offset 0 leaves the list
    // empty.
    jumped_.clear();
    if (offset > 0) {
        SI32 remaining = offset;
        // Slot 0 is the branch, so the actions after it start at 1. An action that is only partly
        // covered is taken whole: offset 7 over sizes 5 and 4 leaves 2, then -2, and both are
        // listed.
        for (UI32 i = 1; remaining > 0 && i <= actionsAfter; ++i) {
            SwfAction* action = listPosition[i].get();
            jumped_.push_back(action);
            remaining -= action->GetSize();
        }
    } else if (offset < 0) {
        // A backward jump covers the branch's own record too.
        SI32 remaining = -SI32(offset);
        // Starts at 0 to take the branch itself, so offset -10 uses 5 bytes for the branch and 5
        // for a GotoFrame before it. The actions are listed nearest first, the reverse of file
        // order.
        for (UI32 i = 0; remaining > 0 && i <= actionsBefore; ++i) {
            SwfAction* action = (listPosition - i)->get();
            jumped_.push_back(action);
            remaining -= action->GetSize();
        }
    }
}

// GetURL2

UI32 GetURL2Action::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    flags = in.ReadUI8();
    return FinishRecord(in, start, length);
}

UI32 GetURL2Action::Write(SwfBitWriter& out) {
    WriteRecordHeader(out, kActionGetURL2, 1);
    out.WriteUI8(flags);
    return 4;
}

// DefineFunction

void DefineFunctionAction::Clear() {
    name.clear();
    parameters.clear();
}

void DefineFunctionAction::Assign(const DefineFunctionAction& other) {
    if (&other == this) {
        return;
    }
    Clear();
    name = other.name;
    parameters = other.parameters;
    codeSize = other.codeSize;
}

UI32 DefineFunctionAction::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    UI32 end = start + 2 + length;
    // Parameters are appended below, so a second Read on the same object would otherwise pile up
    // names.
    Clear();
    ReadRecordString(in, name, end, false);
    UI16 count = in.ReadUI16();
    // A count larger than the record can hold stops at the record's end.
    for (UI32 i = 0; i < count && in.GetPosition() < end; ++i) {
        WideString parameter;
        ReadRecordString(in, parameter, end, false);
        parameters.push_back(std::move(parameter));
    }
    // Read even when the parameters used up the record. It then runs past the Length, which shows
    // in the byte count returned.
    codeSize = in.ReadUI16();
    return FinishRecord(in, start, length);
}

UI32 DefineFunctionAction::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    WriteRecordHeader(out, kActionDefineFunction, DefineFunctionLength(*this));
    WriteSwfString(out, name);
    // Counts the names actually held, which can be fewer than the count that was read if the
    // record ended early.
    out.WriteUI16(UI16(parameters.size()));
    for (const WideString& parameter : parameters) {
        WriteSwfString(out, parameter);
    }
    out.WriteUI16(codeSize);
    return out.GetByteCount() - before;
}

UI16 DefineFunctionAction::GetSize() const {
    return UI16(3 + DefineFunctionLength(*this));
}

// GotoFrame2

UI32 GotoFrame2Action::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    UI16 length = in.ReadUI16();
    UI32 end = start + 2 + length;
    // Reset because the byte is only ever set to true below, and a reused object could carry it
    // over from another record.
    trailingByte = false;
    flags = in.ReadUI8();
    // Without the flag the field is absent from the record, and sceneBias keeps its value, which
    // Write then ignores.
    if (flags & kSceneBiasFlag) {
        sceneBias = in.ReadUI16();
    }
    UI32 position = in.GetPosition();
    // The byte is only peeked at until it is known to be padding. With blockEnd 40, a 0 at
    // position 38 is taken as padding, while a 0 at 39 is the last byte of the block and is left
    // for its End.
    if (position < end && in.PeekUI8() == 0 && blockEnd != 0 && blockEnd > position + 1) {
        in.ReadUI8();
        trailingByte = true;
    }
    return FinishRecord(in, start, length);
}

UI32 GotoFrame2Action::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    // The Length comes from GetSize less the three header bytes, so the optional fields are
    // counted in one place. Flags alone give 1, a scene bias makes it 3, and the padding byte 4.
    WriteRecordHeader(out, kActionGotoFrame2, GetSize() - 3);
    out.WriteUI8(flags);
    if (flags & kSceneBiasFlag) {
        out.WriteUI16(sceneBias);
    }
    if (trailingByte) {
        out.WriteUI8(0);
    }
    return out.GetByteCount() - before;
}

UI16 GotoFrame2Action::GetSize() const {
    return UI16(3 + 1 + ((flags & kSceneBiasFlag) ? 2 : 0) + (trailingByte ? 1 : 0));
}
