// The writer of one layer element of an XML project document.
#pragma once

#include <vector>

class TextWriter;

// An object of a layer; objects have no element text of their own.
struct ProjectObject {};

struct ProjectLayer {
    // 1 capture, 3 callout, 5 image, 6 audio, 7 voice; any other code is an unknown layer.
    int type = 0;
    // Not owned.
    std::vector<const ProjectObject*> objects;
};

// The name the layer element gives the type code: "capture", ..., or "unknown".
const wchar_t* ProjectLayerTypeName(int type);
// Writes nothing: an object has no element of its own yet. True.
bool WriteProjectObject(const ProjectObject& object, TextWriter& writer);
// Writes, each line ended by a line feed:
//   <layer type="image" >
//   <objects>
//   (each object's element)
//   </objects>
//   </layer>
// True unless an object's writer or the stream failed.
bool WriteProjectLayer(const ProjectLayer& layer, TextWriter& writer);
