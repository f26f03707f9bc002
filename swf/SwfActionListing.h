// The action listing: one line of text per action (a tab, the action's label and, for actions
// with a payload, its values), paired with a private copy of the action; and a collector of the
// values Push actions push.
#pragma once

#include "swf/SwfPayloadActions.h"

#include <memory>
#include <vector>

struct ListingEntry {
    // Copies the text.
    ListingEntry(const wchar_t* text, std::unique_ptr<SwfAction> action, void* link);

    WideString text;
    std::unique_ptr<SwfAction> action;
    void* link;
};

// The line of an action, or null when its code has none. Payload-less codes give a fresh object
// of their class; payload actions a copy. A RawAction that carries a payload code is listed by
// its label alone with a copy of the raw action.
std::unique_ptr<ListingEntry> PrintAction(const SwfAction& action);

// Formats the text printf-style (wide) and pairs it with the copy, which the entry takes over.
// Texts that come from the data are passed as arguments, never as the format.
std::unique_ptr<ListingEntry> FormatListingEntry(std::unique_ptr<SwfAction> copy,
                                                 const wchar_t* format, ...);

std::unique_ptr<ListingEntry> PrintGotoFrame(const GotoFrameAction& action);
std::unique_ptr<ListingEntry> PrintGetURL(const GetURLAction& action);
std::unique_ptr<ListingEntry> PrintStoreRegister(const StoreRegisterAction& action);
std::unique_ptr<ListingEntry> PrintConstantPool(const ConstantPoolAction& action);
std::unique_ptr<ListingEntry> PrintWaitForFrame(const WaitForFrameAction& action);
std::unique_ptr<ListingEntry> PrintSetTarget(const SetTargetAction& action);
std::unique_ptr<ListingEntry> PrintGotoLabel(const GotoLabelAction& action);
std::unique_ptr<ListingEntry> PrintWaitForFrame2(const WaitForFrame2Action& action);
std::unique_ptr<ListingEntry> PrintWith(const WithAction& action);
std::unique_ptr<ListingEntry> PrintPush(const PushAction& action);
std::unique_ptr<ListingEntry> PrintBranch(const BranchAction& action);
std::unique_ptr<ListingEntry> PrintGetURL2(const GetURL2Action& action);
// "\tDefineFunction name(a, b)", "Anonymous" for an empty name.
std::unique_ptr<ListingEntry> PrintDefineFunction(const DefineFunctionAction& action);
std::unique_ptr<ListingEntry> PrintBranchIfTrue(const BranchIfTrueAction& action);
std::unique_ptr<ListingEntry> PrintGotoFrame2(const GotoFrame2Action& action);

// Gathers the values of Push actions as separate texts.
class ActionTextCollector {
public:
    void AddText(const WideString& text);
    // One text per value: strings, numbers ("%f"), "NULL", "UNDEF", "true"/"false", and the
    // constant-pool string of a constant index when a pool is set; nothing for registers, for
    // constants without a pool and for unknown types.
    void AddPushValues(const PushAction& action);

    // The pool that constant values index; not owned, may be null.
    void SetConstantPool(const ConstantPoolAction* pool) { constantPool_ = pool; }
    const std::vector<std::unique_ptr<WideString>>& GetTexts() const { return texts_; }

private:
    std::vector<std::unique_ptr<WideString>> texts_;
    const ConstantPoolAction* constantPool_ = nullptr;
};
