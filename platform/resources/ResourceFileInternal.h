// Inside the Resource Manager, for its tests and fuzz targets: opening a resource file held in
// memory, and listing what an open file holds.
#pragma once

#include "platform/base/MacTypes.h"

#include <sys/types.h>
#include <utility>
#include <vector>

namespace resources {

// As OpenResFileAtPath for bytes already read. A file opened this way is never found again by
// path (give device and inode 0).
short OpenResourceBytes(std::vector<UInt8> bytes, dev_t device = 0, ino_t inode = 0);

// The type and id of every resource of an open file, in file order.
std::vector<std::pair<ResType, short>> ListResources(short refNum);

} // namespace resources
