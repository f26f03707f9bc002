// The DoAction tag (code 12): an ordered list of action records ended by an End byte. The same
// class is the action list of a clip-action record, written without a tag header.
#pragma once

#include "swf/SwfAction.h"

#include <memory>
#include <vector>

using SwfActionList = std::vector<std::unique_ptr<SwfAction>>;

// A reader that passes reads on to another up to an end position, and gives 0 (moving to the
// end) for any read that would cross it, so that a record whose fields run past its size never
// reads the bytes after it. Its tag length is what is left before the end.
class SwfBoundedReader : public SwfTagReader {
public:
    SwfBoundedReader(SwfTagReader& in, UI32 end) : in_(in), end_(end) {}

    void Seek(UI32 position) override;
    void Align() override { in_.Align(); }
    UI32 ReadBits(UI32 n, bool isSigned) override;
    UI8 PeekUI8() override;
    UI8 ReadUI8() override;
    UI16 ReadUI16() override;
    UI32 ReadUI32() override;
    void ReadString(WideString& out, UI32 maxBytes, bool flag) override;
    UI32 GetPosition() const override { return in_.GetPosition(); }
    UI8 GetVersion() const override { return in_.GetVersion(); }
    UI32 GetTagLength() const override;

    // Whether a read or seek tried to go past the end.
    bool Overran() const { return overran_; }

private:
    bool Fits(UI32 bytes);

    SwfTagReader& in_;
    UI32 end_;
    bool overran_ = false;
};

// A new action object for an action code read from a list: the payload classes for their codes
// (Push only when pushAsRaw is off), SetVariable for 0x1D, a RawAction for every other code.
std::unique_ptr<SwfAction> NewActionForCode(UI8 code, bool pushAsRaw);

class DoActionTag : public SwfTag {
public:
    DoActionTag() = default;
    ~DoActionTag() override;
    DoActionTag(const DoActionTag&) = delete;
    DoActionTag& operator=(const DoActionTag&) = delete;

    // Reads action records up to the End byte and appends them, then resolves the branches.
    // Reading stays inside the tag's body (the position on entry plus the tag length): it ends
    // at the End byte, at the body's end, or at the first record that does not fit the body or
    // whose fields run past its Length; such a record is dropped and IsMalformed tells so.
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI32 GetTagCode() const override { return kSwfTagDoAction; }
    void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta) override;

    // Writes the records and the End byte; the tag header (always the long form) only when
    // withHeader is set and the tag is not embedded. An empty list writes nothing.
    UI32 WriteBody(SwfBitWriter& out, bool withHeader);
    // Takes ownership of the action and returns its size. Outside reading, every action added
    // after a branch adds its size to the offset of the last branch added.
    UI16 AddAction(SwfAction* action);
    // Deletes every action.
    void Clear();
    // Fills the jumped-over lists of the branches of the list.
    void ResolveBranches();

    const SwfActionList& GetActions() const { return actions_; }
    // Whether the last Read met a truncated or inconsistent record, or no End byte.
    bool IsMalformed() const { return malformed_; }

    void SetEmbedded(bool on) { embedded_ = on; }
    // Leaves Stop actions out when writing.
    void SetDropStop(bool on) { dropStop_ = on; }
    // Leaves a GotoFrame to `frame`, and a Play right after it, out when writing.
    void SetDropGotoFrame(bool on, UI32 frame) {
        dropGotoFrame_ = on;
        dropFrame_ = frame;
    }
    // Whether GotoFrame2 actions read learn where the block ends (on by default).
    void SetTrackBlockEnd(bool on) { trackBlockEnd_ = on; }

private:
    // Leaves out the actions the drop options name.
    bool Dropped(size_t index) const;

    std::vector<SwfAction*> pendingBranches_;
    SwfActionList actions_;
    bool embedded_ = false;
    bool reading_ = false;
    bool dropStop_ = false;
    bool dropGotoFrame_ = false;
    UI32 dropFrame_ = 0;
    bool trackBlockEnd_ = true;
    bool malformed_ = false;
};

// A record of a UI16 identifier and an action list; only its reading exists. Push records are
// kept raw and no branch is resolved.
class IdActionList {
public:
    // Reads up to the End byte, within the tag length from the position on entry, as
    // DoActionTag::Read does.
    UI32 Read(SwfTagReader& in);

    UI16 identifier = 0;
    SwfActionList actions;
    bool malformed = false;
};
