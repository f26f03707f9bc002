/*
 * Serialises each tag into its own memory buffer and appends that buffer to the stream only once
 * the tag has proved writable, so a refused tag leaves no partial bytes behind. An open writes the
 * header with provisional numbers, the WriteTag calls follow, and Finish seeks back to put in the
 * real length and frame count. These steps share one failure flag: once set, later tags add
 * nothing and Finish returns 0, until the next open clears it.
 */
#include "swf/SwfFileWriter.h"

#include "foundation/Files.h"
#include "swf/SwfBitWriter.h"
#include "swf/SwfPlacement.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool IsSoundTag(UI32 code) {
    return code == kSwfTagDefineSound || code == kSwfTagStartSound ||
           code == kSwfTagDefineButtonSound || code == kSwfTagSoundStreamHead ||
           code == kSwfTagSoundStreamBlock;
}

} // namespace

// Header

void SwfHeader::Init(SI32 x1, SI32 y1, SI32 x2, SI32 y2, float rate, UI8 swfVersion) {
    frameSize = SwfRect(x1, y1, x2, y2);
    frameRate = rate;
    version = swfVersion;
}

UI32 SwfHeader::Read(SwfTagReader&) {
    return 0;
}

UI32 SwfHeader::Write(SwfBitWriter& out) {
    UI32 before = out.GetByteCount();
    out.WriteString("FWS");
    out.WriteUI8(version);
    out.WriteUI32(fileLength);
    frameSize.Write(out);
    // The rate is stored as 8.8 fixed point, fraction byte first, and anything finer than 1/256 is
    // cut off. 12.5 gives whole 12 and fraction 0.5, written as 128 and then 12.
    double whole = std::trunc(double(frameRate));
    double fraction = double(frameRate) - whole;
    out.WriteUI8(UI8(SI32(fraction * 256.0) & 0xFF));
    out.WriteUI8(UI8(SI64(whole) & 0xFF));
    out.WriteUI16(frameCount);
    return out.GetByteCount() - before;
}

// File writer

SwfFileWriter::SwfFileWriter(bool enlargeStage) : enlargeStage_(enlargeStage) {}

// Nothing is patched here, so a file closed this way without Finish keeps the provisional length
// and frame count of its header.
SwfFileWriter::~SwfFileWriter() {
    Clear();
    ClearDepthFields();
    if (output_.is_open()) {
        output_.close();
    }
}

void SwfFileWriter::SetMovieProperties(UI32 width, UI32 height, float frameRate, UI8 version) {
    stageXMin_ = 0;
    stageXMax_ = SI32(width);
    stageYMin_ = 0;
    stageYMax_ = SI32(height);
    frameRate_ = frameRate;
    version_ = version;
    headerSize_ = 0;
}

// tellp gives -1 on a failed stream, which becomes 0 here, so 0 can mean the start of the file or
// a failure.
UI32 SwfFileWriter::Position() {
    std::streampos position = output_.tellp();
    return position < 0 ? 0 : UI32(SI64(position));
}

bool SwfFileWriter::Open(const WideString& path, bool replace) {
    path_ = path;
    failed_ = false;
    if (output_.is_open()) {
        output_.close();
    }
    FileTypeCreator identity;
    identity.Init();
    identity.creator = 'SWF2';
    identity.type = 'SWFL';
    if (!CreateFileAtPath(path, &identity, replace)) {
        return false;
    }
    if (!OpenExisting(path)) {
        DeletePath(path, true);
        return false;
    }
    return true;
}

bool SwfFileWriter::OpenExisting(const WideString& path) {
    path_ = path;
    failed_ = false;
    if (output_.is_open()) {
        output_.close();
    }
    if (!OpenFileStream(path, output_, std::ios::out | std::ios::trunc | std::ios::binary)) {
        return false;
    }
    SI32 width = stageXMax_ - stageXMin_;
    SI32 height = stageYMax_ - stageYMin_;
    // One side under its minimum replaces both, so an 11000 by 8000 stage is written as 25600 by
    // 19200 with its top left corner unchanged. The stored stage bounds stay as they were set.
    if (enlargeStage_ && (width < 25600 || height < 19200)) {
        width = 25600;
        height = 19200;
    }
    SwfHeader header;
    header.Init(stageXMin_, stageYMin_, stageXMin_ + width, stageYMin_ + height, frameRate_,
                version_);
    // Both numbers are placeholders that hold the space; Finish overwrites them.
    header.SetFileLength(32);
    header.SetFrameCount(1);
    frameCount_ = 0;
    SwfBitWriter writer(version_);
    header.Write(writer);
    const SwfBytes& bytes = writer.GetBuffer();
    output_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    output_.flush();
    if (!output_) {
        output_.close();
        return false;
    }
    // The frame rectangle is bit-packed, so the header's size varies with the stage. Finish needs
    // the size to find the frame count again.
    headerSize_ = Position();
    ClearFrameLabels();
    backgroundColour_ = 0;
    return true;
}

void SwfFileWriter::ClearFrameLabels() {
    frameLabels_.clear();
}

void SwfFileWriter::RecordDepthField(UI16 value, UI32 offset) {
    depthFields_.push_back(DepthFieldRecord{offset, value});
}

void SwfFileWriter::ClearDepthFields() {
    depthFields_.clear();
}

UI32 SwfFileWriter::WriteTag(SwfTag* tag, bool keep) {
    if (keep) {
        return tag ? WriteKept(*tag) : 0;
    }
    // The tag is the writer's from here on.
    return WriteTag(std::unique_ptr<SwfTag>(tag));
}

UI32 SwfFileWriter::WriteTag(std::unique_ptr<SwfTag> tag) {
    // Written, dropped or refused, the tag goes when this returns.
    return tag ? WriteKept(*tag) : 0;
}

UI32 SwfFileWriter::WriteKept(SwfTag& kept) {
    SwfTag* tag = &kept;
    const UI32 code = tag->GetTagCode();
    if (!tag->IsWritable()) {
        // A tag that writes nothing would vanish from the file without a word.
        failed_ = true;
        return 0;
    }
    auto* label = code == kSwfTagFrameLabel ? dynamic_cast<FrameLabelTag*>(tag) : nullptr;
    if (label &&
        std::find(frameLabels_.begin(), frameLabels_.end(), label->name) != frameLabels_.end()) {
        return 0; // a label is named once in a file
    }
    if (noSound_ && IsSoundTag(code)) {
        return 0;
    }
    // Listeners get the number before the count goes up: the first ShowFrame reports 0 and leaves
    // the count at 1.
    if (code == kSwfTagShowFrame) {
        Notify(int(frameCount_));
        ++frameCount_;
    }
    SwfBitWriter writer(version_);
    writer.SetNoSound(noSound_);
    tag->Write(writer);
    const SwfBytes& bytes = writer.GetBuffer();
    if (writer.IsRefused()) {
        // A value did not fit its field: the tag is not written and the file is not finished.
        failed_ = true;
        return 0;
    }
    if (!output_.is_open() || failed_) {
        return 0;
    }
    // The offset has to be taken before the write, because the noted field positions are counted
    // from the tag's first byte.
    const UI32 start = Position();
    NoteFields(tag, code, bytes, start);
    output_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!output_) {
        failed_ = true;
        return 0;
    }
    if (auto* background = code == kSwfTagSetBackgroundColor
                               ? dynamic_cast<SetBackgroundColorTag*>(tag)
                               : nullptr) {
        backgroundColour_ = background->GetPackedColour();
    }
    if (label) {
        frameLabels_.push_back(label->name);
    }
    return UI32(bytes.size());
}

void SwfFileWriter::NoteFields(SwfTag* tag, UI32 code, const SwfBytes& bytes, UI32 start) {
    if (bytes.size() < 2) {
        return;
    }
    // The fields lie behind the RECORDHEADER the tag was written with, short or long.
    const UI32 body = start + ((bytes[0] & 0x3F) == 0x3F ? 6 : 2);
    // The low six bits of the first byte hold a short length, and 63 there means a 32-bit length
    // follows. A PlaceObject2 with 6 body bytes starts with 0x86, whose low bits are 6, so its
    // body is at start + 2 and its depth, behind one flag byte, at start + 3.
    if (code == kSwfTagPlaceObject2) {
        if (auto* place = dynamic_cast<PlaceObject2Tag*>(tag)) {
            if (recordDepthFields_) {
                RecordDepthField(place->depth, body + 1);
            }
            if (recordClipDepthFields_ && place->hasClipDepth) {
                RecordDepthField(place->clipDepth, body + place->GetClipDepthBodyOffset());
            }
        }
    } else if (code == kSwfTagRemoveObject2 && recordDepthFields_) {
        if (auto* remove = dynamic_cast<RemoveObject2Tag*>(tag)) {
            RecordDepthField(remove->depth, body);
        }
    }
}

UI32 SwfFileWriter::Finish() {
    ClearFrameLabels();
    if (!output_.is_open()) {
        return 0;
    }
    // Has to be read before the seeks below, while the stream still stands at the end of the file.
    UI32 length = Position();
    SwfBitWriter patch(version_);
    patch.WriteUI32(length);
    const SwfBytes& lengthBytes = patch.GetBuffer();
    output_.seekp(4);
    output_.write(reinterpret_cast<const char*>(lengthBytes.data()), 4);
    UI8 count[2] = {UI8(frameCount_ & 0xFF), UI8(frameCount_ >> 8)};
    // The frame count is the header's last field, two bytes, low byte first.
    output_.seekp(std::streamoff(headerSize_) - 2);
    output_.write(reinterpret_cast<const char*>(count), 2);
    output_.flush();
    if (!output_) {
        failed_ = true;
    }
    // Closing can itself fail, so the stream state is checked again afterwards.
    output_.close();
    if (output_.fail()) {
        failed_ = true;
    }
    return failed_ ? 0 : length;
}
