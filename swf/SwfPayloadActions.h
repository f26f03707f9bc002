// The ActionScript actions whose records carry a payload: ActionCode, UI16 Length, then the
// fields of the code. Strings are SWF STRINGs: UTF-8 bytes and a 0 terminator.
//
// Reading honours the record's Length: payload bytes the fields do not use are skipped, strings
// end at the record's end at the latest, and a record whose fields run past its Length shows in
// the bytes Read returns (more than 2 + Length), which the action list treats as malformed.
#pragma once

#include "swf/SwfAction.h"

#include <string>
#include <vector>

enum : UI8 {
    kActionStop = 0x07,
    kActionPlay = 0x06,
    kActionSetVariable = 0x1D,
    kActionGotoFrame = 0x81,
    kActionGetURL = 0x83,
    kActionStoreRegister = 0x87,
    kActionConstantPool = 0x88,
    kActionWaitForFrame = 0x8A,
    kActionSetTarget = 0x8B,
    kActionGotoLabel = 0x8C,
    kActionWaitForFrame2 = 0x8D,
    kActionWith = 0x94,
    kActionPush = 0x96,
    kActionBranch = 0x99,
    kActionGetURL2 = 0x9A,
    kActionDefineFunction = 0x9B,
    kActionBranchIfTrue = 0x9D,
    kActionGotoFrame2 = 0x9F,
};

// The number of bytes of a text on the wire, its terminator not counted.
UI32 SwfStringLength(const WideString& text);

class GotoFrameAction : public SwfAction {
public:
    explicit GotoFrameAction(UI16 frame) : frame(frame) {}
    GotoFrameAction(const GotoFrameAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionGotoFrame; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;
    UI16 GetSize() const override { return 5; }

    UI16 frame;
};

class GetURLAction : public SwfAction {
public:
    GetURLAction() = default;
    GetURLAction(const GetURLAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionGetURL; }
    UI16 GetSize() const override;

    WideString url;
    WideString target;
};

class StoreRegisterAction : public SwfAction {
public:
    explicit StoreRegisterAction(UI8 registerNumber) : registerNumber(registerNumber) {}
    StoreRegisterAction(const StoreRegisterAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionStoreRegister; }
    UI16 GetSize() const override { return 4; }

    UI8 registerNumber;
};

class ConstantPoolAction : public SwfAction {
public:
    ConstantPoolAction() = default;
    ConstantPoolAction(const ConstantPoolAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionConstantPool; }
    UI16 GetSize() const override;

    // A copy of the string at the index; an index past the end (or negative) gives the last
    // string, an empty pool an empty text.
    WideString GetString(SI32 index) const;
    std::vector<WideString>& GetStrings() { return strings_; }
    const std::vector<WideString>& GetStrings() const { return strings_; }
    // Written after every string "_root", its first character replaced by '.'.
    void SetRerootingPrefix(const WideString& prefix) { prefix_ = prefix; }
    const WideString& GetRerootingPrefix() const { return prefix_; }
    void Clear();
    void Assign(const ConstantPoolAction& other);

private:
    // The Count field and the string block, re-rooted.
    SwfBytes EncodePayload() const;

    std::vector<WideString> strings_;
    WideString prefix_;
};

class WaitForFrameAction : public SwfAction {
public:
    WaitForFrameAction(UI16 frame, UI8 skipCount) : frame(frame), skipCount(skipCount) {}
    WaitForFrameAction(const WaitForFrameAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionWaitForFrame; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;
    UI16 GetSize() const override { return 6; }

    UI16 frame;
    UI8 skipCount;
};

class SetTargetAction : public SwfAction {
public:
    SetTargetAction() = default;
    // Copies the target; the copy has no target prefix.
    SetTargetAction(const SetTargetAction& other) : SwfAction(other), target(other.target) {}
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionSetTarget; }
    UI16 GetSize() const override;

    WideString target;
    // Written before the target.
    WideString targetPrefix;
};

class GotoLabelAction : public SwfAction {
public:
    GotoLabelAction() = default;
    GotoLabelAction(const GotoLabelAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionGotoLabel; }
    UI16 GetSize() const override;

    WideString label;
};

class WaitForFrame2Action : public SwfAction {
public:
    explicit WaitForFrame2Action(UI8 skipCount) : skipCount(skipCount) {}
    WaitForFrame2Action(const WaitForFrame2Action&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionWaitForFrame2; }
    UI16 GetSize() const override { return 4; }

    UI8 skipCount;
};

// With: the block size is the byte count of the actions that follow, stored as given. A name,
// when not empty, follows the block size.
class WithAction : public SwfAction {
public:
    WithAction() = default;
    WithAction(const WithAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionWith; }
    UI16 GetSize() const override;

    UI16 blockSize = 0;
    WideString name;
};

// One value of a Push action.
struct PushValue {
    enum : UI8 {
        kString = 0,
        kFloat = 1,
        kNull = 2,
        kUndefined = 3,
        kRegister = 4,
        kBoolean = 5,
        kDouble = 6,
        kInteger = 7,
        kConstant8 = 8,
        kConstant16 = 9,
    };

    UI8 type = kNull;
    // The float's bit pattern, the register, boolean, integer or constant index.
    UI32 bits = 0;
    double number = 0;
    WideString text;

    // The bytes of the value on the wire, its type byte included.
    UI32 GetSize() const;
};

class PushAction : public SwfAction {
public:
    static constexpr UI32 kAppend = 0xFFFFFFFF;

    PushAction() = default;
    PushAction(const PushAction&) = default;
    ~PushAction() override { Clear(); }
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionPush; }
    UI16 GetSize() const override;

    // Each Add inserts the value before the one at `position`, or appends it when position is
    // not below the value count; returns the value's size, which the value-size total grows by.
    UI32 AddString(const WideString& text, UI32 position = kAppend);
    UI32 AddFloat(UI32 bits, UI32 position = kAppend);
    UI32 AddNull(UI32 position = kAppend);
    UI32 AddUndefined(UI32 position = kAppend);
    UI32 AddRegister(UI8 registerNumber, UI32 position = kAppend);
    UI32 AddBoolean(UI8 value, UI32 position = kAppend);
    UI32 AddDouble(double value, UI32 position = kAppend);
    UI32 AddInteger(UI32 value, UI32 position = kAppend);
    UI32 AddConstant8(UI8 index, UI32 position = kAppend);
    UI32 AddConstant16(UI16 index, UI32 position = kAppend);
    // Deletes every value and empties the re-rooting prefix.
    void Clear();
    void Assign(const PushAction& other);

    const std::vector<PushValue>& GetValues() const { return values_; }
    UI32 GetValueSizeTotal() const { return valueSizeTotal_; }
    // Re-roots string values when written: "/..." gets the prefix, its first byte made '/',
    // before it; "_root" gets the prefix, its first byte made '.', after it.
    void SetRerootingPrefix(const std::string& prefix) { prefix_ = prefix; }
    const std::string& GetRerootingPrefix() const { return prefix_; }
    // The bytes the re-rooting inserts; the record's Length is the value-size total plus these.
    UI32 GetExtraLength() const;

private:
    UI32 Add(PushValue value, UI32 position);

    std::vector<PushValue> values_;
    UI32 valueSizeTotal_ = 0;
    std::string prefix_;
};

// Branch and BranchIfTrue. A stored offset of 0 is written as the byte count of the actions in
// the jumped-over list; the offset counts bytes from the end of the branch record.
class BranchActionBase : public SwfAction {
public:
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI16 GetSize() const override { return 5; }

    // Fills the jumped-over list from the list that holds the branch: listPosition is the
    // branch's own slot, actionsAfter and actionsBefore the number of actions after and before
    // it. A forward offset takes the actions after the branch until the offset is used up; a
    // backward one the branch itself and the actions before it.
    void CollectJumpedActions(const std::unique_ptr<SwfAction>* listPosition, UI32 actionsAfter,
                              UI32 actionsBefore);
    const std::vector<SwfAction*>& GetJumpedActions() const { return jumped_; }

    SI16 offset;

protected:
    explicit BranchActionBase(SI16 offset) : offset(offset) {}
    // Copies the offset; the jumped-over list of the copy is empty.
    BranchActionBase(const BranchActionBase& other) : SwfAction(other), offset(other.offset) {}

private:
    // Points into the list that owns the actions; valid while that list is unchanged.
    std::vector<SwfAction*> jumped_;
};

class BranchAction : public BranchActionBase {
public:
    explicit BranchAction(SI16 offset) : BranchActionBase(offset) {}
    BranchAction(const BranchAction&) = default;
    UI8 GetActionCode() const override { return kActionBranch; }
};

class BranchIfTrueAction : public BranchActionBase {
public:
    explicit BranchIfTrueAction(SI16 offset) : BranchActionBase(offset) {}
    BranchIfTrueAction(const BranchIfTrueAction&) = default;
    UI8 GetActionCode() const override { return kActionBranchIfTrue; }
};

class GetURL2Action : public SwfAction {
public:
    explicit GetURL2Action(UI8 flags) : flags(flags) {}
    GetURL2Action(const GetURL2Action&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionGetURL2; }
    UI16 GetSize() const override { return 4; }

    UI8 flags;
};

// DefineFunction: the code size is the byte count of the function body that follows the
// record, stored as given.
class DefineFunctionAction : public SwfAction {
public:
    DefineFunctionAction() = default;
    DefineFunctionAction(const DefineFunctionAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionDefineFunction; }
    UI16 GetSize() const override;

    // Empties the name and the parameter names; the code size stays.
    void Clear();
    void Assign(const DefineFunctionAction& other);

    WideString name;
    std::vector<WideString> parameters;
    UI16 codeSize = 0;
};

class GotoFrame2Action : public SwfAction {
public:
    enum : UI8 { kPlayFlag = 0x01, kSceneBiasFlag = 0x02 };

    explicit GotoFrame2Action(UI8 flags) : flags(flags) {}
    GotoFrame2Action(const GotoFrame2Action&) = default;
    // A record padded with one 0 byte inside its Length is read whole when the block end is
    // known and that 0 is not the block's End byte.
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return kActionGotoFrame2; }
    UI16 GetSize() const override;
    // The reader position where the action block ends; 0 when unknown.
    void SetBlockEnd(UI32 position) { blockEnd = position; }

    UI8 flags;
    UI16 sceneBias = 0;
    UI32 blockEnd = 0;
    bool trailingByte = false;
};
