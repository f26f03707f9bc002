/*
 * Turns decoded actions into listing lines and gathers the values of Push actions as texts.
 * PrintAction looks at the action code first. A plain code gets a fresh object and its label,
 * while a payload code goes through PrintAs to the printer of its class, or to the bare label when
 * the action is held raw. These paths end in FormatListingEntry, which builds the text and hands
 * the private copy to the entry, so the caller's action is left untouched. ActionTextCollector
 * works apart from the listing but shares the number helpers, with its own spelling of some
 * values.
 */
#include "swf/SwfActionListing.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>

// The text parameter shadows the member, so text(text) initialises the member from the pointer.
// The entry takes over the action; link is stored as a bare pointer and is not freed here.
ListingEntry::ListingEntry(const wchar_t* text, std::unique_ptr<SwfAction> action, void* link)
    : text(text), action(std::move(action)), link(link) {}

namespace {

// The largest buffer the formatting tries; a text that does not fit is given up.
constexpr size_t kMaxListingCharacters = size_t(1) << 20;

// Room for any double in "%.4f" or "%f" (up to 309 integer digits).
constexpr size_t kNumberCharacters = 512;

// Gives an empty string when formatting fails or the result does not fit, so callers need no error
// path. The arguments must match the format exactly, because nothing converts them; hence the
// explicit int and double casts at the calls.
WideString FormatNumber(const wchar_t* format, ...) {
    wchar_t buffer[kNumberCharacters];
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer, kNumberCharacters, format, args);
    va_end(args);
    return n < 0 ? WideString() : WideString(buffer);
}

// Reinterprets the bit pattern rather than converting the number: 0x3F800000 becomes 1.0, not
// 1065353216.0. Going through memcpy avoids the undefined behaviour of reading an integer through
// a float pointer.
float FloatFromBits(UI32 bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The separator depends on the text gathered so far, not on a count of items. "a" then "b" gives
// "a, b", but an empty first item leaves no trace, so "" then "b" gives "b".
void AppendJoined(WideString& out, const WideString& item) {
    if (!out.empty()) {
        out += L", ";
    }
    out += item;
}

WideString Quoted(const WideString& text) {
    return L"\"" + text + L"\"";
}

// Copies by the static type of the argument, so the caller must already hold a reference to the
// concrete class; a reference to a base would copy only the base part.
template <class Action> std::unique_ptr<Action> Copy(const Action& action) {
    return std::make_unique<Action>(action);
}

} // namespace

// Tries growing buffers because vswprintf, unlike vsnprintf, reports only failure and not the size
// it needed. The size doubles from 256 up to kMaxListingCharacters, which is itself still tried.
// If that fails too, the entry is made all the same, with an empty text and the copy, so the
// result is never null.
std::unique_ptr<ListingEntry> FormatListingEntry(std::unique_ptr<SwfAction> copy,
                                                 const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::vector<wchar_t> buffer(256);
    WideString text;
    for (;;) {
        va_list attempt;
        // Formatting uses up a va_list, so each attempt works on its own copy and args stays fresh
        // for the next round.
        va_copy(attempt, args);
        int n = std::vswprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        // An empty text is a result too; only a negative count says the buffer was too small
        // (or the format failed, which no buffer cures).
        if (n >= 0) {
            text = WideString(buffer.data());
            break;
        }
        if (buffer.size() >= kMaxListingCharacters) {
            break;
        }
        buffer.assign(buffer.size() * 2, 0);
    }
    va_end(args);
    return std::make_unique<ListingEntry>(text.Text(), std::move(copy), nullptr);
}

std::unique_ptr<ListingEntry> PrintGotoFrame(const GotoFrameAction& action) {
    auto copy = Copy(action);
    // The value is read into a local before the copy is moved. Arguments are evaluated in no fixed
    // order, so reading copy->frame within the call could go through a pointer that has already
    // been emptied. The other printers that show values follow the same pattern.
    int frame = copy->frame;
    return FormatListingEntry(std::move(copy), L"\tGotoFrame %d", frame);
}

std::unique_ptr<ListingEntry> PrintGetURL(const GetURLAction& action) {
    auto copy = Copy(action);
    WideString url = copy->url;
    WideString target = copy->target;
    // Without a URL the line is the bare label, even if a target is set; a target is shown only
    // after a URL.
    if (url.empty()) {
        return FormatListingEntry(std::move(copy), L"\tGetURL");
    }
    if (target.empty()) {
        return FormatListingEntry(std::move(copy), L"\tGetURL \"%ls\"", url.Text());
    }
    return FormatListingEntry(std::move(copy), L"\tGetURL \"%ls\" \"%ls\"", url.Text(),
                              target.Text());
}

std::unique_ptr<ListingEntry> PrintStoreRegister(const StoreRegisterAction& action) {
    auto copy = Copy(action);
    int number = copy->registerNumber;
    return FormatListingEntry(std::move(copy), L"\tStoreRegister %d", number);
}

std::unique_ptr<ListingEntry> PrintConstantPool(const ConstantPoolAction& action) {
    auto copy = Copy(action);
    WideString pool;
    // Entries are numbered from 1 in the listing: the strings "a" and "b" give "1: a, 2: b".
    int number = 1;
    for (const WideString& text : copy->GetStrings()) {
        AppendJoined(pool, FormatNumber(L"%d: ", number++) + text);
    }
    return FormatListingEntry(std::move(copy), L"\tConstantPool %ls", pool.Text());
}

std::unique_ptr<ListingEntry> PrintWaitForFrame(const WaitForFrameAction& action) {
    auto copy = Copy(action);
    int frame = copy->frame;
    return FormatListingEntry(std::move(copy), L"\tWaitForFrame %d", frame);
}

std::unique_ptr<ListingEntry> PrintSetTarget(const SetTargetAction& action) {
    auto copy = Copy(action);
    WideString target = copy->target;
    return FormatListingEntry(std::move(copy), L"\tSetTarget \"%ls\"", target.Text());
}

std::unique_ptr<ListingEntry> PrintGotoLabel(const GotoLabelAction& action) {
    auto copy = Copy(action);
    WideString label = copy->label;
    if (label.empty()) {
        return FormatListingEntry(std::move(copy), L"\tGotoLabel");
    }
    return FormatListingEntry(std::move(copy), L"\tGotoLabel \"%ls\"", label.Text());
}

std::unique_ptr<ListingEntry> PrintWaitForFrame2(const WaitForFrame2Action& action) {
    return FormatListingEntry(Copy(action), L"\tWaitForFrame2");
}

std::unique_ptr<ListingEntry> PrintWith(const WithAction& action) {
    return FormatListingEntry(Copy(action), L"\tWith");
}

// Renders each value by its type and joins them in stored order. The string a, the integer 5 and a
// null give: Push "a", 5, NULL. The quotes tell the string "5" from the number 5, though quotes
// inside a string are not escaped.
std::unique_ptr<ListingEntry> PrintPush(const PushAction& action) {
    auto copy = Copy(action);
    WideString values;
    for (const PushValue& value : copy->GetValues()) {
        WideString item;
        switch (value.type) {
        case PushValue::kString:
            item = Quoted(value.text);
            break;
        case PushValue::kFloat:
            // A float passed through a variable argument list arrives as a double, which is what
            // %.4f reads; 0.5 prints as 0.5000.
            item = FormatNumber(L"%.4f", double(FloatFromBits(value.bits)));
            break;
        case PushValue::kNull:
            item = L"NULL";
            break;
        case PushValue::kUndefined:
            item = L"UNDEF";
            break;
        case PushValue::kRegister:
            // The prefixes "reg:" and "dict:" keep a register number or constant index from
            // looking like a plain integer. The index is not looked up here, since this function
            // has no constant pool to hand.
            item = FormatNumber(L"reg: %d", int(value.bits));
            break;
        case PushValue::kBoolean:
            item = value.bits != 0 ? L"True" : L"False";
            break;
        case PushValue::kDouble:
            item = FormatNumber(L"%.4f", value.number);
            break;
        case PushValue::kInteger:
            item = FormatNumber(L"%d", int(value.bits));
            break;
        case PushValue::kConstant8:
        case PushValue::kConstant16:
            item = FormatNumber(L"dict: %d", int(value.bits));
            break;
        default:
            // An unknown type still takes a place in the list, shown by its type number, so the
            // positions of the other values stay right.
            item = FormatNumber(L"?: %d", int(value.type));
            break;
        }
        AppendJoined(values, item);
    }
    return FormatListingEntry(std::move(copy), L"\tPush %ls", values.Text());
}

std::unique_ptr<ListingEntry> PrintBranch(const BranchAction& action) {
    return FormatListingEntry(Copy(action), L"\tBranch");
}

std::unique_ptr<ListingEntry> PrintGetURL2(const GetURL2Action& action) {
    return FormatListingEntry(Copy(action), L"\tGetURL2");
}

std::unique_ptr<ListingEntry> PrintDefineFunction(const DefineFunctionAction& action) {
    auto copy = Copy(action);
    WideString parameters;
    for (const WideString& parameter : copy->parameters) {
        AppendJoined(parameters, parameter);
    }
    // The name is copied into text, so appending the parameter list changes neither the action nor
    // its copy. An unnamed function without parameters reads Anonymous().
    WideString text = copy->name.empty() ? WideString(L"Anonymous") : copy->name;
    text += L"(" + parameters + L")";
    return FormatListingEntry(std::move(copy), L"\tDefineFunction %ls", text.Text());
}

std::unique_ptr<ListingEntry> PrintBranchIfTrue(const BranchIfTrueAction& action) {
    return FormatListingEntry(Copy(action), L"\tBranchIfTrue");
}

std::unique_ptr<ListingEntry> PrintGotoFrame2(const GotoFrame2Action& action) {
    return FormatListingEntry(Copy(action), L"\tGotoFrame2");
}

namespace {

// The printer of a payload action when the object is of its class.
template <class Action>
std::unique_ptr<ListingEntry> PrintAs(const SwfAction& action,
                                      std::unique_ptr<ListingEntry> (*print)(const Action&),
                                      bool* matched) {
    // The code alone does not prove the class, since a raw action can carry the same code, so the
    // cast checks the object itself. Action is deduced from the printer passed in, which ties each
    // code to one class.
    const auto* typed = dynamic_cast<const Action*>(&action);
    *matched = typed != nullptr;
    return typed ? print(*typed) : nullptr;
}

// The label of a payload code, for actions of that code that are held as raw bytes.
const wchar_t* PayloadActionLabel(UI8 code) {
    // Must list the same codes as the switch in PrintAction. A code missing here returns null
    // there before its printer is reached; a code present only here could be listed only as a raw
    // action.
    switch (code) {
    case kActionGotoFrame:
        return L"\tGotoFrame";
    case kActionGetURL:
        return L"\tGetURL";
    case kActionStoreRegister:
        return L"\tStoreRegister";
    case kActionConstantPool:
        return L"\tConstantPool";
    case kActionWaitForFrame:
        return L"\tWaitForFrame";
    case kActionSetTarget:
        return L"\tSetTarget";
    case kActionGotoLabel:
        return L"\tGotoLabel";
    case kActionWaitForFrame2:
        return L"\tWaitForFrame2";
    case kActionWith:
        return L"\tWith";
    case kActionPush:
        return L"\tPush";
    case kActionBranch:
        return L"\tBranch";
    case kActionGetURL2:
        return L"\tGetURL2";
    case kActionDefineFunction:
        return L"\tDefineFunction";
    case kActionBranchIfTrue:
        return L"\tBranchIfTrue";
    case kActionGotoFrame2:
        return L"\tGotoFrame2";
    default:
        return nullptr;
    }
}

} // namespace

std::unique_ptr<ListingEntry> PrintAction(const SwfAction& action) {
    UI8 code = action.GetActionCode();
    if (code < 0x04 || code > 0x9F) {
        return nullptr;
    }
    if (const wchar_t* label = PlainActionLabel(code)) {
        // Plain labels come without the leading tab, so it is added here; the labels from
        // PayloadActionLabel already contain it.
        WideString text = WideString(L"\t") + label;
        return FormatListingEntry(NewPlainAction(code), L"%ls", text.Text());
    }
    const wchar_t* label = PayloadActionLabel(code);
    if (!label) {
        return nullptr;
    }
    bool matched = false;
    std::unique_ptr<ListingEntry> entry;
    switch (code) {
    case kActionGotoFrame:
        entry = PrintAs(action, PrintGotoFrame, &matched);
        break;
    case kActionGetURL:
        entry = PrintAs(action, PrintGetURL, &matched);
        break;
    case kActionStoreRegister:
        entry = PrintAs(action, PrintStoreRegister, &matched);
        break;
    case kActionConstantPool:
        entry = PrintAs(action, PrintConstantPool, &matched);
        break;
    case kActionWaitForFrame:
        entry = PrintAs(action, PrintWaitForFrame, &matched);
        break;
    case kActionSetTarget:
        entry = PrintAs(action, PrintSetTarget, &matched);
        break;
    case kActionGotoLabel:
        entry = PrintAs(action, PrintGotoLabel, &matched);
        break;
    case kActionWaitForFrame2:
        entry = PrintAs(action, PrintWaitForFrame2, &matched);
        break;
    case kActionWith:
        entry = PrintAs(action, PrintWith, &matched);
        break;
    case kActionPush:
        entry = PrintAs(action, PrintPush, &matched);
        break;
    case kActionBranch:
        entry = PrintAs(action, PrintBranch, &matched);
        break;
    case kActionGetURL2:
        entry = PrintAs(action, PrintGetURL2, &matched);
        break;
    case kActionDefineFunction:
        entry = PrintAs(action, PrintDefineFunction, &matched);
        break;
    case kActionBranchIfTrue:
        entry = PrintAs(action, PrintBranchIfTrue, &matched);
        break;
    case kActionGotoFrame2:
        entry = PrintAs(action, PrintGotoFrame2, &matched);
        break;
    default:
        break;
    }
    // A match settles the result. Only when the object is not of the class its code suggests does
    // the raw fallback get its turn.
    if (matched) {
        return entry;
    }
    // An action of a payload code held as raw bytes: its label, with a copy of the raw action.
    if (const auto* raw = dynamic_cast<const RawAction*>(&action)) {
        return FormatListingEntry(std::make_unique<RawAction>(*raw), L"%ls", label);
    }
    // The code has a label, but the object is neither of the expected class nor a RawAction, so
    // there is no line for it.
    return nullptr;
}

// Each text has its own heap allocation, so pointers to the strings stay valid when the vector
// grows.
void ActionTextCollector::AddText(const WideString& text) {
    texts_.push_back(std::make_unique<WideString>(text));
}

// Appends to what earlier calls gathered. Since some values add nothing, the position of a text
// need not match the position of its value.
void ActionTextCollector::AddPushValues(const PushAction& action) {
    for (const PushValue& value : action.GetValues()) {
        switch (value.type) {
        case PushValue::kString:
            AddText(value.text);
            break;
        case PushValue::kFloat:
            // Uses %f with its six decimals, where the listing uses four: 0.5 becomes 0.500000
            // here. Booleans differ too, being lower case here and capitalised in PrintPush.
            AddText(FormatNumber(L"%f", double(FloatFromBits(value.bits))));
            break;
        case PushValue::kDouble:
            AddText(FormatNumber(L"%f", value.number));
            break;
        case PushValue::kNull:
            AddText(L"NULL");
            break;
        case PushValue::kUndefined:
            AddText(L"UNDEF");
            break;
        case PushValue::kBoolean:
            AddText(value.bits != 0 ? L"true" : L"false");
            break;
        case PushValue::kInteger:
            AddText(FormatNumber(L"%d", int(value.bits)));
            break;
        case PushValue::kConstant8:
        case PushValue::kConstant16:
            // The pool is borrowed, so it must still be alive at this point if one was set.
            if (constantPool_) {
                AddText(constantPool_->GetString(SI32(value.bits)));
            }
            break;
        default:
            break;
        }
    }
}
