// Inside QuickDraw: recording a port's drawing as PICT version 2 opcodes.
#pragma once

#include "platform/quickdraw/QDInternal.h"

#include <string>
#include <vector>

namespace qd {

class PictureRecorder {
public:
    PictureRecorder(PicHandle handle, const Rect& frame, Fixed hRes, Fixed vRes);

    PicHandle handle() const { return handle_; }

    void Shape(const Port& port, ShapeVerb verb, const Rect& r);
    void Line(const Port& port, Point from, Point to);
    void Text(const Port& port, Point at, const UInt8* bytes, int count);
    // Writes the end opcode and the final size into the handle.
    void Finish();

private:
    void SyncState(const Port& port, bool text);
    void Op(UInt16 op);
    void Word(UInt16 w);
    void Long(UInt32 l);
    void RectData(const Rect& r);
    void PointData(Point p);
    void Colour(const RGBColor& c);
    void Pad();
    void Flush();

    PicHandle handle_;
    std::vector<UInt8> data_;
    // The state the picture holds so far, to record only changes.
    RGBColor fg_{0, 0, 0}, bg_{0xFFFF, 0xFFFF, 0xFFFF};
    Point pnSize_{1, 1};
    short pnMode_ = patCopy;
    Pattern pnPat_{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    bool clipKnown_ = false;
    Rect clip_{0, 0, 0, 0};
    short txFont_ = systemFont, txFace_ = normal, txSize_ = 0;
};

} // namespace qd
