/*
 * Converts between the byte form of action lists and action objects. ReadActionRecords takes each
 * record's code and length, has NewActionForCode make the object and lets it read its fields
 * through a SwfBoundedReader that ends with the record; DoActionTag and IdActionList both receive
 * their actions from it by callback. DoActionTag resolves branches only after the whole list is
 * in, since a jump may lead forward. For actions added outside a read, AddAction builds up the
 * branch offsets instead. Writing collects the actions in a separate buffer first, because the tag
 * header needs their length.
 */
#include "swf/SwfDoAction.h"

#include "swf/SwfBitWriter.h"
#include "swf/SwfPayloadActions.h"

#include <algorithm>
#include <functional>

// Always gives an object: a code without a class of its own becomes a RawAction, and so does a
// push when pushAsRaw is set, as IdActionList asks.
std::unique_ptr<SwfAction> NewActionForCode(UI8 code, bool pushAsRaw) {
    switch (code) {
    case kActionSetVariable:
        return std::make_unique<SetVariableAction>();
    case kActionGotoFrame:
        return std::make_unique<GotoFrameAction>(0);
    case kActionGetURL:
        return std::make_unique<GetURLAction>();
    case kActionStoreRegister:
        return std::make_unique<StoreRegisterAction>(0);
    case kActionConstantPool:
        return std::make_unique<ConstantPoolAction>();
    case kActionWaitForFrame:
        return std::make_unique<WaitForFrameAction>(0, 0);
    case kActionSetTarget:
        return std::make_unique<SetTargetAction>();
    case kActionGotoLabel:
        return std::make_unique<GotoLabelAction>();
    case kActionWaitForFrame2:
        return std::make_unique<WaitForFrame2Action>(0);
    case kActionWith:
        return std::make_unique<WithAction>();
    case kActionPush:
        if (pushAsRaw) {
            break;
        }
        return std::make_unique<PushAction>();
    case kActionBranch:
        return std::make_unique<BranchAction>(0);
    case kActionGetURL2:
        return std::make_unique<GetURL2Action>(0);
    case kActionBranchIfTrue:
        return std::make_unique<BranchIfTrueAction>(0);
    case kActionGotoFrame2:
        return std::make_unique<GotoFrame2Action>(0);
    default:
        break;
    }
    return std::make_unique<RawAction>(code);
}

// SwfBoundedReader

void SwfBoundedReader::Seek(UI32 position) {
    // A position past the record is clamped to its end and marked as an overrun, which later makes
    // ReadActionRecords drop the record.
    if (position > end_) {
        overran_ = true;
        position = end_;
    }
    in_.Seek(position);
}

UI32 SwfBoundedReader::ReadBits(UI32 n, bool isSigned) {
    // Bits are charged as whole bytes, rounded up: 9 bits need (9 + 7) / 8 = 2 bytes left in the
    // record.
    return Fits((n + 7) / 8) ? in_.ReadBits(n, isSigned) : 0;
}

UI8 SwfBoundedReader::PeekUI8() {
    // Peeking at the end gives 0 without marking an overrun, since nothing is consumed.
    return in_.GetPosition() < end_ ? in_.PeekUI8() : 0;
}

UI8 SwfBoundedReader::ReadUI8() {
    return Fits(1) ? in_.ReadUI8() : 0;
}

UI16 SwfBoundedReader::ReadUI16() {
    return Fits(2) ? in_.ReadUI16() : 0;
}

UI32 SwfBoundedReader::ReadUI32() {
    return Fits(4) ? in_.ReadUI32() : 0;
}

void SwfBoundedReader::ReadString(WideString& out, UI32 maxBytes, bool flag) {
    // The min keeps the unsigned subtraction from wrapping when the position already lies past the
    // end.
    UI32 left = end_ - std::min(in_.GetPosition(), end_);
    if (left == 0) {
        overran_ = true;
        out.clear();
        return;
    }
    // A maxBytes of 0 means no limit from the caller. With 10 bytes left, 0 and 20 both become 10,
    // while 4 stays 4.
    in_.ReadString(out, maxBytes == 0 || maxBytes > left ? left : maxBytes, flag);
}

UI32 SwfBoundedReader::GetTagLength() const {
    // Counts from the current position to the end of the record, so an action that reads the rest
    // of its tag stops with the record.
    return end_ - std::min(in_.GetPosition(), end_);
}

bool SwfBoundedReader::Fits(UI32 bytes) {
    // The sum is made in 64 bits so that a large count cannot wrap and seem to fit. After a
    // failure the position is the end, so further reads of one byte or more fail too and give 0.
    if (uint64_t(in_.GetPosition()) + bytes <= end_) {
        return true;
    }
    overran_ = true;
    in_.Seek(end_);
    return false;
}

namespace {

// Reads action records from the reader's position up to the End byte, never past blockEnd;
// hands each action to `add`. Returns false when the list ends without its End byte or at a
// record that does not fit the block or whose fields run past its Length; the reader is then
// left at the start of that record, which is dropped.
bool ReadActionRecords(SwfTagReader& in, UI32 blockEnd, bool pushAsRaw, UI32 gotoFrame2BlockEnd,
                       const std::function<void(std::unique_ptr<SwfAction>)>& add) {
    for (;;) {
        UI32 at = in.GetPosition();
        if (at >= blockEnd) {
            return false;
        }
        UI8 code = in.ReadUI8();
        if (in.GetPosition() <= at) {
            return false; // the reader has no data left
        }
        if (code == 0) {
            return true;
        }
        UI32 recordEnd = at + 1;
        // Only codes with bit 7 set carry a 16-bit length; the others are a single byte.
        if (code & 0x80) {
            if (blockEnd - at < 3) {
                in.Seek(at);
                return false;
            }
            UI32 lengthAt = in.GetPosition();
            UI16 length = in.ReadUI16();
            // Steps back because the action reads the Length field itself. For a record at 100
            // with length 4 the end is 100 + 3 + 4 = 107.
            in.Seek(lengthAt);
            if (uint64_t(at) + 3 + length > blockEnd) {
                in.Seek(at);
                return false;
            }
            recordEnd = at + 3 + length;
        }
        std::unique_ptr<SwfAction> action = NewActionForCode(code, pushAsRaw);
        // The cast relies on NewActionForCode making a GotoFrame2Action for this code.
        if (code == kActionGotoFrame2 && gotoFrame2BlockEnd != 0) {
            static_cast<GotoFrame2Action*>(action.get())->SetBlockEnd(gotoFrame2BlockEnd);
        }
        SwfBoundedReader record(in, recordEnd);
        action->Read(record);
        // The fields have to end exactly at the record's end, so a record that stops short of its
        // Length is dropped as well.
        if (record.Overran() || in.GetPosition() != recordEnd) {
            in.Seek(at);
            return false;
        }
        add(std::move(action));
    }
}

// Where the body of the tag being read ends, from the position on entry.
UI32 BlockEnd(SwfTagReader& in, UI32 start) {
    uint64_t end = uint64_t(start) + in.GetTagLength();
    return end > 0xFFFFFFFF ? 0xFFFFFFFF : UI32(end);
}

} // namespace

DoActionTag::~DoActionTag() {
    Clear();
}

void DoActionTag::Clear() {
    // The pending entries are plain pointers to actions owned by actions_, so they go first.
    pendingBranches_.clear();
    actions_.clear();
}

// Takes ownership of the action and returns its size, or 0 for null.
UI16 DoActionTag::AddAction(SwfAction* action) {
    if (!action) {
        return 0;
    }
    UI16 size = action->GetSize();
    if (!reading_) {
        // Only the newest pending branch grows: after a branch, actions of 1 and 5 bytes raise its
        // offset by 6. A further branch is counted into the earlier one before it becomes the
        // newest itself.
        if (!pendingBranches_.empty()) {
            auto* last = static_cast<BranchActionBase*>(pendingBranches_.back());
            last->offset = SI16(UI16(last->offset) + size);
        }
        if (dynamic_cast<BranchActionBase*>(action)) {
            pendingBranches_.push_back(action);
        }
    }
    actions_.emplace_back(action);
    return size;
}

UI32 DoActionTag::Read(SwfTagReader& in) {
    // While this is set, AddAction leaves the offsets as they were read and records no pending
    // branches.
    reading_ = true;
    UI32 start = in.GetPosition();
    UI32 blockEnd = BlockEnd(in, start);
    bool whole = ReadActionRecords(
        in, blockEnd, false, trackBlockEnd_ ? blockEnd : 0,
        [this](std::unique_ptr<SwfAction> action) { AddAction(action.release()); });
    malformed_ = !whole;
    reading_ = false;
    ResolveBranches();
    return in.GetPosition() - start;
}

void DoActionTag::ResolveBranches() {
    size_t count = actions_.size();
    for (size_t i = 0; i < count; ++i) {
        auto* branch = dynamic_cast<BranchActionBase*>(actions_[i].get());
        if (branch) {
            // Passes the branch's own slot, the number of actions after it and the number before
            // it: with 5 actions and index 1 these are 3 and 1. The slot points into the vector's
            // storage, so actions_ must not grow during the call.
            branch->CollectJumpedActions(&actions_[i], UI32(count - 1 - i), UI32(i));
        }
    }
}

void DoActionTag::Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) {
    for (auto& action : actions_) {
        action->Relocate(idDelta, depthDelta, frameDelta);
    }
}

// Dropping affects only what is written; the action stays in the list. A play goes only when the
// action directly before it is a dropped goto, so other plays survive.
bool DoActionTag::Dropped(size_t index) const {
    auto dropsGoto = [this](const SwfAction* action) {
        auto* gotoFrame = dynamic_cast<const GotoFrameAction*>(action);
        return dropGotoFrame_ && gotoFrame && gotoFrame->frame == dropFrame_;
    };
    const SwfAction* action = actions_[index].get();
    switch (action->GetActionCode()) {
    case kActionStop:
        return dropStop_;
    case kActionGotoFrame:
        return dropsGoto(action);
    case kActionPlay:
        return index > 0 && dropsGoto(actions_[index - 1].get());
    default:
        return false;
    }
}

UI32 DoActionTag::WriteBody(SwfBitWriter& out, bool withHeader) {
    // An empty list writes nothing at all, not even the End byte. A list whose actions are all
    // dropped still writes its header and End byte.
    if (actions_.empty()) {
        return 0;
    }
    UI32 before = out.GetByteCount();
    SwfBitWriter body(4);
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (!Dropped(i)) {
            body.WriteObject(actions_[i].get());
        }
    }
    body.Flush();
    if (withHeader && !embedded_) {
        // The extra 1 is the End byte written after the body: 7 bytes of actions give a length of
        // 8.
        WriteTagHeader(*this, out, body.GetByteCount() + 1, true);
    }
    out.Append(body);
    out.WriteUI8(0);
    return out.GetByteCount() - before;
}

UI32 DoActionTag::Write(SwfBitWriter& out) {
    return WriteBody(out, true);
}

UI32 IdActionList::Read(SwfTagReader& in) {
    UI32 start = in.GetPosition();
    // Taken before the identifier is read, so its two bytes count as part of the block.
    UI32 blockEnd = BlockEnd(in, start);
    identifier = in.ReadUI16();
    // When the list turns out malformed, the actions read before the bad record are kept.
    malformed =
        !ReadActionRecords(in, blockEnd, true, 0, [this](std::unique_ptr<SwfAction> action) {
            actions.push_back(std::move(action));
        });
    return in.GetPosition() - start;
}
