// The SWF header and the streaming file writer: an uncompressed SWF file written tag by tag,
// with the file length and frame count patched in when the file is finished.
#pragma once

#include "foundation/ListenerList.h"
#include "swf/SwfRecords.h"

#include <fstream>
#include <memory>
#include <vector>

class SwfHeader : public SwfObject {
public:
    SwfHeader() = default;
    // The frame size is in twips already.
    void Init(SI32 x1, SI32 y1, SI32 x2, SI32 y2, float rate, UI8 swfVersion);
    void SetFileLength(UI32 length) { fileLength = length; }
    void SetFrameCount(UI16 count) { frameCount = count; }
    UI32 Read(SwfTagReader& in) override;
    UI32 Write(SwfBitWriter& out) override;

    float frameRate = 12.0f;
    UI16 frameCount = 0;
    UI32 fileLength = 0;
    SwfRect frameSize;
    UI8 version = 4;
};

// The file offset of a 16-bit depth field and the value it holds.
struct DepthFieldRecord {
    UI32 offset;
    UI16 value;
};

// Listeners are told the number of every frame as its ShowFrame tag is written.
class SwfFileWriter : public ListenerList {
public:
    explicit SwfFileWriter(bool enlargeStage);
    ~SwfFileWriter() override;
    SwfFileWriter(const SwfFileWriter&) = delete;
    SwfFileWriter& operator=(const SwfFileWriter&) = delete;

    // Stage in twips; takes effect at the next Open.
    void SetMovieProperties(UI32 width, UI32 height, float frameRate, UI8 version);
    // Creates the file (type 'SWFL', creator 'SWF2') and writes the header. An existing file is
    // replaced only with replace set. A file that cannot be opened or whose header cannot be
    // written is removed again.
    bool Open(const WideString& path, bool replace);
    // Writes into a file that exists already, one the caller made (a temporary file that is
    // renamed once finished, say): it is truncated and gets the header; its type, creator and
    // removal on failure are the caller's.
    bool OpenExisting(const WideString& path);
    // Writes one tag and deletes it unless keep is set. Returns the bytes appended to the file;
    // 0 for no tag and a dropped tag (a FrameLabel whose name the file already has, a sound tag
    // in no-sound mode), and 0 with the writer failed for a tag that cannot be written (one that
    // only the movie index reads, or one holding a value too wide for its field) and for a
    // write the file refused.
    UI32 WriteTag(SwfTag* tag, bool keep);
    // The owning form: writes the tag as above and deletes it.
    UI32 WriteTag(std::unique_ptr<SwfTag> tag);
    // Patches the file length and frame count and closes the file. Returns the file length, or 0
    // when anything written since Open failed to reach the file.
    UI32 Finish();

    void SetRecordDepthFields(bool on) { recordDepthFields_ = on; }
    void SetRecordClipDepthFields(bool on) { recordClipDepthFields_ = on; }
    void SetNoSoundMode(bool on) { noSound_ = on; }
    // The depth fields of PlaceObject2 and RemoveObject2 tags, and the clip-depth fields of
    // PlaceObject2 tags, noted when asked, with their file offsets.
    const std::vector<DepthFieldRecord>& GetDepthFields() const { return depthFields_; }
    UI16 GetFrameCount() const { return frameCount_; }
    // The colour of the last SetBackgroundColor tag written, red in the low byte (0x00BBGGRR).
    UI32 GetBackgroundColour() const { return backgroundColour_; }
    // The names of the FrameLabel tags written since Open.
    const std::vector<WideString>& GetFrameLabels() const { return frameLabels_; }
    bool HasFailed() const { return failed_; }

private:
    void RecordDepthField(UI16 value, UI32 offset);
    void ClearDepthFields();
    void ClearFrameLabels();
    // Notes the depth fields of a tag about to be written at file offset start.
    void NoteFields(SwfTag* tag, UI32 code, const SwfBytes& bytes, UI32 start);
    // Writes a tag that stays with the caller, as WriteTag says.
    UI32 WriteKept(SwfTag& tag);
    UI32 Position();

    std::vector<DepthFieldRecord> depthFields_;
    std::vector<WideString> frameLabels_;
    bool recordDepthFields_ = false;
    bool recordClipDepthFields_ = false;
    std::ofstream output_;
    WideString path_;
    SI32 stageXMin_ = 0;
    SI32 stageXMax_ = 20;
    SI32 stageYMin_ = 0;
    SI32 stageYMax_ = 20;
    float frameRate_ = 0.0f;
    UI16 frameCount_ = 0;
    UI32 headerSize_ = 0;
    UI8 version_ = 4;
    UI32 backgroundColour_ = 0;
    bool enlargeStage_;
    bool noSound_ = false;
    bool failed_ = false;
};
