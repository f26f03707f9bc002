// Pictures: the drawing of a port recorded as PICT version 2 data in a handle, and replayed.
//
// The handle holds, big-endian: the picture size (low 16 bits), the frame, the version opcodes
// 0x0011 0x02FF, the extended header 0x0C00 (version -2, resolutions, source rectangle), the
// drawing opcodes and 0x00FF. Recorded opcodes: ClipRgn (rectangular, 0x0001), TxFont (0x0003),
// TxFace (0x0004), PnSize (0x0007), PnMode (0x0008), PnPat (0x0009), TxSize (0x000D), RGBFgCol
// (0x001A), RGBBkCol (0x001B), Line (0x0020), LongText (0x0028), frameRect, paintRect,
// eraseRect, invertRect (0x0030 to 0x0033). State is recorded when it differs from what the
// picture holds, right before the drawing that uses it. A non-rectangular clip is recorded as
// its bounds. FillRect, PaintRgn, EraseRgn and CopyBits are not recorded.

#include "platform/quickdraw/PictureRecorder.h"

#include "platform/resources/MacMemory.h"

#include <cstring>

namespace qd {

void DrawTextBytes(Port& port, const UInt8* bytes, int count); // Text.cpp

// Leaves a 40-byte header in the handle: 2 for the size, 8 for the frame, 4 for the version and 26
// for the extended header. The frame can therefore be read while recording is still going on.
PictureRecorder::PictureRecorder(PicHandle handle, const Rect& frame, Fixed hRes, Fixed vRes)
    : handle_(handle) {
    Word(0); // size, patched by Flush
    RectData(frame);
    Op(0x0011);
    Word(0x02FF);
    // The fields that follow come to 24 bytes, the count DrawPicture skips for this opcode. The
    // two must change together.
    Op(0x0C00);
    Word(0xFFFE); // version -2
    Word(0);
    Long(UInt32(hRes));
    Long(UInt32(vRes));
    RectData(frame);
    Long(0);
    Flush();
}

// Writes the high byte first by shifting, so the data is the same whatever the host's byte order.
void PictureRecorder::Word(UInt16 w) {
    data_.push_back(UInt8(w >> 8));
    data_.push_back(UInt8(w));
}

// Opcodes start at even offsets, so data of odd length gets a zero byte before the next opcode.
// After the single byte of TxFace, for example, one byte is added here, and Reader::Align steps
// over it on playback.
void PictureRecorder::Op(UInt16 op) {
    Pad();
    Word(op);
}

void PictureRecorder::Long(UInt32 l) {
    Word(UInt16(l >> 16));
    Word(UInt16(l));
}

void PictureRecorder::RectData(const Rect& r) {
    Word(UInt16(r.top));
    Word(UInt16(r.left));
    Word(UInt16(r.bottom));
    Word(UInt16(r.right));
}

void PictureRecorder::PointData(Point p) {
    Word(UInt16(p.v));
    Word(UInt16(p.h));
}

void PictureRecorder::Colour(const RGBColor& c) {
    Word(c.red);
    Word(c.green);
    Word(c.blue);
}

void PictureRecorder::Pad() {
    if (data_.size() & 1)
        data_.push_back(0);
}

// Copies everything recorded so far into the handle, so after each drawing call it holds a picture
// that lacks nothing but the end opcode. The size is patched in the copy while data_ keeps its
// zero.
void PictureRecorder::Flush() {
    Handle h = reinterpret_cast<Handle>(handle_);
    std::vector<UInt8> bytes = data_;
    // Keeps the low 16 bits: a picture of 70000 bytes (0x11170) stores 0x1170. Playback takes its
    // length from the handle and not from this field.
    UInt16 size = UInt16(bytes.size());
    bytes[0] = UInt8(size >> 8);
    bytes[1] = UInt8(size);
    // Resizing can move the block, so *h is read after this call. If it fails the copy is skipped,
    // but data_ still has everything and the next Flush tries again in full.
    SetHandleSize(h, Size(bytes.size()));
    if (MemError() == noErr)
        std::memcpy(*h, bytes.data(), bytes.size());
}

// Writes what changed since the last drawing. The cached fields start at the values DrawPicture
// sets before it plays, so an unchanged default needs no opcode; altering a default on one side
// would make existing recordings replay wrongly.
void PictureRecorder::SyncState(const Port& port, bool text) {
    Rect clip = RegionBounds(port.clipRgn);
    // The clip has no agreed default, so clipKnown_ forces it out before the first drawing even if
    // it equals clip_.
    if (!clipKnown_ || std::memcmp(&clip, &clip_, sizeof clip) != 0) {
        Op(0x0001);
        // The length counts itself: 2 bytes plus 8 for the rectangle.
        Word(10);
        RectData(clip);
        clip_ = clip;
        clipKnown_ = true;
    }
    if (std::memcmp(&port.fg, &fg_, sizeof fg_) != 0) {
        Op(0x001A);
        Colour(port.fg);
        fg_ = port.fg;
    }
    if (std::memcmp(&port.bg, &bg_, sizeof bg_) != 0) {
        Op(0x001B);
        Colour(port.bg);
        bg_ = port.bg;
    }
    if (text) {
        if (port.txFont != txFont_) {
            Op(0x0003);
            Word(UInt16(port.txFont));
            txFont_ = port.txFont;
        }
        if (port.txFace != txFace_) {
            Op(0x0004);
            // One byte of data, so the next opcode needs the padding that Op adds.
            data_.push_back(UInt8(port.txFace));
            txFace_ = port.txFace;
        }
        if (port.txSize != txSize_) {
            Op(0x000D);
            Word(UInt16(port.txSize));
            txSize_ = port.txSize;
        }
        // Text does not depend on the pen state below. A pending change there stays unrecorded
        // until a shape or line needs it.
        return;
    }
    if (port.pnSize.h != pnSize_.h || port.pnSize.v != pnSize_.v) {
        Op(0x0007);
        PointData(port.pnSize);
        pnSize_ = port.pnSize;
    }
    if (port.pnMode != pnMode_) {
        Op(0x0008);
        Word(UInt16(port.pnMode));
        pnMode_ = port.pnMode;
    }
    if (std::memcmp(&port.pnPat, &pnPat_, sizeof pnPat_) != 0) {
        Op(0x0009);
        data_.insert(data_.end(), port.pnPat.pat, port.pnPat.pat + 8);
        pnPat_ = port.pnPat;
    }
}

// The verb's number is added to the first rectangle opcode, and DrawPicture subtracts it again.
// The order of ShapeVerb is therefore part of the recorded format.
void PictureRecorder::Shape(const Port& port, ShapeVerb verb, const Rect& r) {
    SyncState(port, false);
    Op(UInt16(0x0030 + int(verb)));
    RectData(r);
    Flush();
}

// Stores both ends, so playback need not follow where the pen was.
void PictureRecorder::Line(const Port& port, Point from, Point to) {
    SyncState(port, false);
    Op(0x0020);
    PointData(from);
    PointData(to);
    Flush();
}

void PictureRecorder::Text(const Port& port, Point at, const UInt8* bytes, int count) {
    SyncState(port, true);
    while (count > 0) {
        // The count is stored in a single byte, so longer text is split: 600 bytes become runs of
        // 255, 255 and 90.
        int n = count > 255 ? 255 : count;
        Op(0x0028);
        PointData(at);
        data_.push_back(UInt8(n));
        data_.insert(data_.end(), bytes, bytes + n);
        bytes += n;
        count -= n;
    }
    Flush();
}

// Must come last, since playback stops at this opcode. The handle stays alive when the recorder is
// deleted.
void PictureRecorder::Finish() {
    Op(0x00FF);
    Flush();
}

namespace {

// Reads a picture's opcodes; false at the end of the data before the end opcode.
class Reader {
public:
    // Keeps a pointer to the caller's bytes, which must outlive the reader.
    Reader(const UInt8* p, std::size_t n) : p_(p), n_(n) {}
    // Checks the length before touching the data, and leaves the position where it was on failure.
    bool Word(UInt16* w) {
        if (pos_ + 2 > n_)
            return false;
        *w = UInt16((p_[pos_] << 8) | p_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    bool Short(short* s) {
        UInt16 w;
        if (!Word(&w))
            return false;
        *s = short(w);
        return true;
    }
    // Reads in stored order and stops at the first failure, so the rectangle can be partly filled
    // when this returns false.
    bool RectData(Rect* r) {
        return Short(&r->top) && Short(&r->left) && Short(&r->bottom) && Short(&r->right);
    }
    bool PointData(Point* p) { return Short(&p->v) && Short(&p->h); }
    bool Bytes(UInt8* out, std::size_t n) {
        if (pos_ + n > n_)
            return false;
        std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool Skip(std::size_t n) {
        if (pos_ + n > n_)
            return false;
        pos_ += n;
        return true;
    }
    // Offsets count from the start of the picture, as they do in the recorder. At an odd end this
    // steps one past the data, and the next Word then fails its length check.
    void Align() { pos_ += pos_ & 1; }

private:
    const UInt8* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

// Maps picture coordinates onto the destination rectangle.
struct Mapping {
    Rect frame, dst;
    // Multiplies before dividing to keep the precision. With a frame from 0 to 100 and a
    // destination from 50 to 250, x 25 gives 50 + 25 * 200 / 100 = 100. The frame must not be
    // empty, or the division would be by zero; ReadFrame sees to that.
    short X(long x) const {
        long fw = frame.right - frame.left, dw = dst.right - dst.left;
        return short(dst.left + (x - frame.left) * dw / fw);
    }
    short Y(long y) const {
        long fh = frame.bottom - frame.top, dh = dst.bottom - dst.top;
        return short(dst.top + (y - frame.top) * dh / fh);
    }
    Point P(Point p) const { return Point{Y(p.v), X(p.h)}; }
    Rect R(const Rect& r) const { return Rect{Y(r.top), X(r.left), Y(r.bottom), X(r.right)}; }
    // Scales a size, so no origin is involved. A positive width stays at least 1: a pen of 1 taken
    // from a frame 200 wide to one 50 wide gives 0 and is raised to 1, or thin lines would vanish.
    // Zero and negative values pass through.
    short W(short w) const {
        if (w <= 0)
            return w;
        long v = long(w) * (dst.right - dst.left) / (frame.right - frame.left);
        return short(v < 1 ? 1 : v);
    }
    // The vertical partner of W, also used for text sizes, where a size of 0 has to stay 0.
    short H(short h) const {
        if (h <= 0)
            return h;
        long v = long(h) * (dst.bottom - dst.top) / (frame.bottom - frame.top);
        return short(v < 1 ? 1 : v);
    }
};

// Needs the first 10 bytes: the size word, which is read past, and the frame. Turning down an
// empty frame keeps Mapping's divisors above zero.
bool ReadFrame(Handle h, Rect* frame) {
    if (!h || GetHandleSize(h) < 10)
        return false;
    Reader r(reinterpret_cast<const UInt8*>(*h), 10);
    UInt16 size;
    return r.Word(&size) && r.RectData(frame) && !IsEmpty(*frame);
}

} // namespace
} // namespace qd

using qd::Port;

// Returns null without a current port, with a picture already open in it, or for an empty source
// rectangle. The port holds the recorder until ClosePicture, while the caller keeps the handle and
// gives it to KillPicture in the end.
PicHandle OpenCPicture(const OpenCPicParams* newHeader) {
    Port* p = qd::CurrentPort();
    if (!p || !newHeader || p->picture || qd::IsEmpty(newHeader->srcRect))
        return nullptr;
    Handle h = NewHandle(0);
    if (!h)
        return nullptr;
    auto pic = reinterpret_cast<PicHandle>(h);
    p->picture = new qd::PictureRecorder(pic, newHeader->srcRect, newHeader->hRes, newHeader->vRes);
    return pic;
}

// Deletes the recorder and clears the pointer, after which drawing goes to the pixels again. The
// handle remains the caller's.
void ClosePicture() {
    Port* p = qd::CurrentPort();
    if (!p || !p->picture)
        return;
    p->picture->Finish();
    delete p->picture;
    p->picture = nullptr;
}

void KillPicture(PicHandle myPicture) {
    DisposeHandle(reinterpret_cast<Handle>(myPicture));
}

// Gives an empty rectangle for a handle that is null, too short or has an empty frame.
Rect* QDGetPictureBounds(PicHandle picH, Rect* outRect) {
    if (!outRect)
        return nullptr;
    if (!qd::ReadFrame(reinterpret_cast<Handle>(picH), outRect))
        *outRect = Rect{0, 0, 0, 0};
    return outRect;
}

// Replays a picture scaled from its frame to dstRect. Nothing in the port is touched until the
// header has been checked, so the early returns need no clean-up. After that each way out of the
// loop leads to the restore at the end.
void DrawPicture(PicHandle myPicture, const Rect* dstRect) {
    Port* p = qd::CurrentPort();
    Handle h = reinterpret_cast<Handle>(myPicture);
    qd::Mapping map;
    if (!p || !dstRect || qd::IsEmpty(*dstRect) || !qd::ReadFrame(h, &map.frame))
        return;
    map.dst = *dstRect;
    Size size = GetHandleSize(h);
    // Copy the data first: the picture might be recording into this very port's handle.
    std::vector<UInt8> data(reinterpret_cast<const UInt8*>(*h),
                            reinterpret_cast<const UInt8*>(*h) + size);
    qd::Reader r(data.data(), data.size());
    UInt16 w;
    Rect skipFrame;
    if (!r.Word(&w) || !r.RectData(&skipFrame) || !r.Word(&w) || w != 0x0011 || !r.Word(&w) ||
        w != 0x02FF)
        return;

    // Playback draws with the picture's state; the port's own is put back afterwards.
    qd::PictureRecorder* recording = p->picture;
    // With no recorder in the port, playback goes to pixels and is not added to a picture that is
    // open there.
    p->picture = nullptr;
    RGBColor fg = p->fg, bg = p->bg;
    Point pnSize = p->pnSize, pnLoc = p->pnLoc;
    short pnMode = p->pnMode;
    Pattern pnPat = p->pnPat;
    short txFont = p->txFont, txFace = p->txFace, txSize = p->txSize;
    qd::Region clip = p->clipRgn;
    // The same starting state that PictureRecorder assumes in its fields, since a picture holds
    // only the differences from it.
    p->fg = RGBColor{0, 0, 0};
    p->bg = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    p->pnSize = Point{1, 1};
    p->pnMode = patCopy;
    p->pnPat = Pattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    p->txFont = systemFont;
    p->txFace = normal;
    p->txSize = 0;

    for (;;) {
        // Steps over the byte that PictureRecorder::Op adds to reach an even offset.
        r.Align();
        UInt16 op;
        // Data that runs out before the end opcode ends playback quietly, and what was drawn
        // stays.
        if (!r.Word(&op) || op == 0x00FF)
            break;
        bool ok = true;
        switch (op) {
        case 0x0000: // NOP
            break;
        case 0x0C00:
            ok = r.Skip(24);
            break;
        case 0x0001: {
            UInt16 len;
            Rect box;
            // Anything past the 10 bytes of size and bounds is skipped, so a region of length 28
            // loses 18 bytes and clips to its bounds. The box is intersected with the clip saved
            // above and not with the last one set, so a later clip can be wider than an earlier
            // one.
            ok = r.Word(&len) && len >= 10 && r.RectData(&box) && r.Skip(len - 10u);
            if (ok)
                p->clipRgn = qd::Intersect(clip, qd::RectRegion(map.R(box)));
            break;
        }
        case 0x0003:
            ok = r.Short(&p->txFont);
            break;
        case 0x0004: {
            UInt8 face;
            ok = r.Bytes(&face, 1);
            p->txFace = face;
            break;
        }
        case 0x0007: {
            Point s;
            ok = r.PointData(&s);
            // Scaled like the coordinates, so line weight follows the size of the drawing.
            p->pnSize = Point{map.H(s.v), map.W(s.h)};
            break;
        }
        case 0x0008:
            ok = r.Short(&p->pnMode);
            break;
        case 0x0009:
            ok = r.Bytes(p->pnPat.pat, 8);
            break;
        case 0x000D: {
            short s;
            ok = r.Short(&s);
            p->txSize = map.H(s);
            break;
        }
        case 0x001A:
        case 0x001B: {
            UInt16 c[3];
            ok = r.Word(&c[0]) && r.Word(&c[1]) && r.Word(&c[2]);
            (op == 0x001A ? p->fg : p->bg) = RGBColor{c[0], c[1], c[2]};
            break;
        }
        case 0x0020: {
            Point a, b;
            ok = r.PointData(&a) && r.PointData(&b);
            if (ok)
                qd::DrawLine(*p, map.P(a), map.P(b));
            break;
        }
        case 0x0028: {
            Point at;
            // The count is one byte, so 255 is the largest run and the buffer can hold it.
            UInt8 n = 0, text[255];
            ok = r.PointData(&at) && r.Bytes(&n, 1) && r.Bytes(text, n);
            if (ok) {
                // DrawTextBytes is given no position, so the pen is moved to the mapped point
                // first.
                p->pnLoc = map.P(at);
                qd::DrawTextBytes(*p, text, n);
            }
            break;
        }
        case 0x0030:
        case 0x0031:
        case 0x0032:
        case 0x0033: {
            Rect box;
            ok = r.RectData(&box);
            if (ok)
                qd::DrawShape(*p, qd::ShapeVerb(op - 0x0030), map.R(box));
            break;
        }
        default:
            // The length of an unknown opcode's data is not known here, so there is no way to find
            // the next opcode and playback has to stop.
            ok = false; // not an opcode this layer writes
        }
        // Leaves the loop instead of returning, so that the port's state is still put back below.
        if (!ok)
            break;
    }

    p->fg = fg;
    p->bg = bg;
    p->pnSize = pnSize;
    p->pnLoc = pnLoc;
    p->pnMode = pnMode;
    p->pnPat = pnPat;
    p->txFont = txFont;
    p->txFace = txFace;
    p->txSize = txSize;
    p->clipRgn = clip;
    p->picture = recording;
}
