// Resource Manager over resource files in the classic format (a resource fork kept as a plain
// file, as ".rsrc" files are).
//
// A file is read whole and checked when it is opened: a truncated or inconsistent file is
// refused with mapReadErr and never half used. Open files form a chain, newest first; the
// current file is where searches start, and GetResource goes on through the files opened before
// it (Get1Resource does not). Opening a file that is already open returns its reference number
// again and makes it current. The resource handles are ordinary handles; a resource loaded twice
// is the same handle until it is released.
#pragma once

#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/resources/Cursor.h"

#include "platform/files/Files.h"

enum : OSStatus {
    resAttrErr = -198,
    addResFailed = -194,
    rmvResFailed = -196,
    resourceInMemory = -188,
    writingPastEnd = -189,
    inputOutOfBounds = -190,
};

// The result of the last Resource Manager call.
OSErr ResError();

// Opens the resource file at a UTF-8 path for reading (the resource map is never written, so
// every permission opens it read-only). Returns its reference number (1 or more) and makes it
// current, or -1 with ResError fnfErr (no file), mapReadErr (not a valid resource file) or
// memFullErr.
short OpenResFileAtPath(const char* utf8Path, SInt8 permission);
// As OpenResFileAtPath for an FSSpec (the file must exist: fnfErr otherwise).
short FSpOpenResFile(const FSSpec* spec, SInt8 permission);
// The file layer may install its own path resolver for file specifications; without one the
// path comes from FSpMakeFSRef and FSRefMakePath.
using ResourceSpecResolver = OSErr (*)(const FSSpec* spec, char* utf8Path, UInt32 pathSize);
void SetResourceSpecResolver(ResourceSpecResolver resolver);

// Releases every resource of the file that is still loaded and closes it. When it was current,
// the next older file becomes current.
void CloseResFile(short refNum);
// The current file's reference number. 0 stands for the system file, which is current before
// any file is opened and holds no resources here.
short CurResFile();
// Makes an open file (or the system file, 0) current; resFNotFound for another number (the
// current file stays).
void UseResFile(short refNum);

// The resource of a type and id: in the current file, then in the files opened before it.
// Null with ResError resNotFound when no file has it.
Handle GetResource(ResType theType, short theID);
// Only in the current file.
Handle Get1Resource(ResType theType, short theID);
// Frees a loaded resource; a later GetResource loads it again. resNotFound for a handle that is
// not a loaded resource.
void ReleaseResource(Handle theResource);
// Turns a loaded resource into an ordinary handle that the caller owns.
void DetachResource(Handle theResource);
// The number of resources of a type in the open files.
short CountResources(ResType theType);
// The type, id and name (a Pascal string, may be null) of a loaded resource.
void GetResInfo(Handle theResource, short* theID, ResType* theType, Str255 name);

// The 'CURS' resource of an id as a Cursor with its words in the machine's order.
CursHandle GetCursor(short cursorID);
