// ActionScript action records (ACTIONRECORD): the base class, the payload-less actions, one class
// per action code, and RawAction, which carries any action code with its payload as raw bytes.
//
// Contract of every action class: Read is called with the reader just after the action code
// byte, consumes the rest of the record and returns the bytes it consumed (the code byte not
// counted); Write writes the whole record, code first, and returns the bytes written; GetSize is
// what Write writes.
#pragma once

#include "swf/SwfObject.h"

#include <memory>

class SwfAction : public SwfObject {
public:
    SwfAction() = default;
    // Writes the action code alone.
    UI32 Write(SwfBitWriter& out) override;
    virtual SwfAction* Self() { return this; }
    virtual UI8 GetActionCode() const { return 0; }
    // Shifts the frame numbers the action holds by frameDelta, modulo 65536; ids and depths are
    // not held by actions.
    virtual void Relocate(SI32 idDelta, SI32 depthDelta, SI32 frameDelta);
    // The number of bytes Write writes.
    virtual UI16 GetSize() const { return 1; }

protected:
    SwfAction(const SwfAction&) = default;
    SwfAction& operator=(const SwfAction&) = default;

    // Ends the read of a record that began at `start` (just after its code) with a Length of
    // `length`: payload bytes the fields did not use are skipped. Returns the bytes consumed
    // since `start`, which exceed 2 + length when the fields ran past the record.
    static UI32 FinishRecord(SwfTagReader& in, UI32 start, UI16 length);
    // Reads a terminated text that must lie inside the record ending at `recordEnd`: at most the
    // bytes left in it are consumed, and none when none are left (the text is then empty).
    static void ReadRecordString(SwfTagReader& in, WideString& out, UI32 recordEnd, bool flag);
};

// A payload-less action of a fixed code below 0x80: its record is the code byte alone.
template <UI8 Code> class PlainAction : public SwfAction {
public:
    static_assert(Code < 0x80, "codes from 0x80 carry a Length");
    PlainAction() = default;
    PlainAction(const PlainAction&) = default;
    UI8 GetActionCode() const override { return Code; }
};

// Code and label of every payload-less action, in code order. The label is the class name
// without its suffix Action and the text of the action listing.
#define SWF_PLAIN_ACTIONS(X)                                                                       \
    X(0x04, NextFrame)                                                                             \
    X(0x05, PreviousFrame)                                                                         \
    X(0x06, Play)                                                                                  \
    X(0x07, Stop)                                                                                  \
    X(0x08, ToggleQuality)                                                                         \
    X(0x09, StopSounds)                                                                            \
    X(0x0A, Add)                                                                                   \
    X(0x0B, Subtract)                                                                              \
    X(0x0C, Multiply)                                                                              \
    X(0x0D, Divide)                                                                                \
    X(0x0E, Equals)                                                                                \
    X(0x0F, LessThan)                                                                              \
    X(0x10, AND)                                                                                   \
    X(0x11, OR)                                                                                    \
    X(0x12, NOT)                                                                                   \
    X(0x13, StringEquals)                                                                          \
    X(0x14, StringLength)                                                                          \
    X(0x15, StringExtract)                                                                         \
    X(0x17, Pop)                                                                                   \
    X(0x18, ToInteger)                                                                             \
    X(0x1C, GetVariable)                                                                           \
    X(0x1D, SetVariable)                                                                           \
    X(0x20, SetTarget2)                                                                            \
    X(0x21, StringAdd)                                                                             \
    X(0x22, GetProperty)                                                                           \
    X(0x23, SetProperty)                                                                           \
    X(0x24, CloneSprite)                                                                           \
    X(0x25, RemoveSprite)                                                                          \
    X(0x26, Trace)                                                                                 \
    X(0x27, StartDrag)                                                                             \
    X(0x28, EndDrag)                                                                               \
    X(0x29, StringLess)                                                                            \
    X(0x30, RandomNumber)                                                                          \
    X(0x31, MBStringLength)                                                                        \
    X(0x32, CharToASCII)                                                                           \
    X(0x33, ASCIIToChar)                                                                           \
    X(0x34, GetTime)                                                                               \
    X(0x35, MBStringExtract)                                                                       \
    X(0x36, MBCharToASCII)                                                                         \
    X(0x37, MBASCIIToChar)                                                                         \
    X(0x3A, Delete)                                                                                \
    X(0x3B, Delete2)                                                                               \
    X(0x3C, DefineLocal)                                                                           \
    X(0x3D, CallFunction)                                                                          \
    X(0x3E, Return)                                                                                \
    X(0x3F, Modulo)                                                                                \
    X(0x40, NewObject)                                                                             \
    X(0x41, DefineLocal2)                                                                          \
    X(0x42, InitArray)                                                                             \
    X(0x43, InitObject)                                                                            \
    X(0x44, TypeOf)                                                                                \
    X(0x45, TargetPath)                                                                            \
    X(0x46, Enumerate)                                                                             \
    X(0x47, Add2)                                                                                  \
    X(0x48, Less2)                                                                                 \
    X(0x49, Equals2)                                                                               \
    X(0x4A, ToNumber)                                                                              \
    X(0x4B, ToString)                                                                              \
    X(0x4C, PushDuplicate)                                                                         \
    X(0x4D, StackSwap)                                                                             \
    X(0x4E, GetMember)                                                                             \
    X(0x4F, SetMember)                                                                             \
    X(0x50, Increment)                                                                             \
    X(0x51, Decrement)                                                                             \
    X(0x52, CallMethod)                                                                            \
    X(0x53, NewMethod)                                                                             \
    X(0x54, InstanceOf)                                                                            \
    X(0x55, Enumerate2)                                                                            \
    X(0x60, BitAND)                                                                                \
    X(0x61, BitOR)                                                                                 \
    X(0x62, BitXOR)                                                                                \
    X(0x63, BitLShift)                                                                             \
    X(0x64, BitRShift)                                                                             \
    X(0x65, BitURShift)                                                                            \
    X(0x66, StrictEquals)                                                                          \
    X(0x67, GreaterThan)

#define SWF_DECLARE_PLAIN_ACTION(code, label) using label##Action = PlainAction<code>;
SWF_PLAIN_ACTIONS(SWF_DECLARE_PLAIN_ACTION)
#undef SWF_DECLARE_PLAIN_ACTION

// Call (0x9E): payload-less, but its code carries a Length, always 0.
class CallAction : public SwfAction {
public:
    CallAction() = default;
    CallAction(const CallAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return 0x9E; }
    UI16 GetSize() const override { return 3; }
};

enum : UI8 { kActionCall = 0x9E };

// The label of a payload-less action (Call included), or null for any other code.
const wchar_t* PlainActionLabel(UI8 code);
// A new default-constructed object of the payload-less class of the code (Call included), or
// null for any other code.
std::unique_ptr<SwfAction> NewPlainAction(UI8 code);

// Any action code with its payload held as raw bytes, in file order.
class RawAction : public SwfAction {
public:
    explicit RawAction(UI8 code) : code_(code) {}
    RawAction(const RawAction&) = default;
    UI32 Read(SwfTagReader& in) override;
    // Writes the number of payload bytes held as the Length (codes from 0x80), then the payload.
    UI32 Write(SwfBitWriter& out) override;
    UI8 GetActionCode() const override { return code_; }
    // 1 below 0x80, else 3 plus the Length read.
    UI16 GetSize() const override;

    UI16 GetLength() const { return length_; }
    const SwfBytes& GetPayload() const { return payload_; }

private:
    UI8 code_;
    UI16 length_ = 0;
    SwfBytes payload_;
};
