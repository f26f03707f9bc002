// File Manager over POSIX paths: file references, catalog information, creating and deleting
// items, data forks, aliases (symbolic links), the special folders, and opening the file an FSRef
// names through Launch Services.
//
// An FSRef names an existing item by its absolute path (kept in a process-wide table; the
// reference itself is a small id, so it may be copied and compared bytewise). Names and paths
// reach the operating system as UTF-8. The Finder information (type, creator, flags) lives in
// the extended attribute user.com.apple.FinderInfo, 32 bytes, big-endian; on a file system
// without extended attributes items simply have none, which never makes creating a file fail.
#pragma once

#include "platform/base/FilePermissions.h"
#include "platform/base/MacErrors.h"
#include "platform/base/MacTypes.h"
#include "platform/text/TextEncoding.h"

struct FSRef {
    UInt8 hidden[80];
};
using FSRefPtr = FSRef*;

using FSVolumeRefNum = SInt16;
using FSIORefNum = SInt16;

// FSSpec: volume, parent folder id and MacRoman name (at most 63
// bytes). `node` is this layer's own: the id of the item itself, so that names MacRoman cannot
// hold still lead back to the item.
struct FSSpec {
    SInt16 vRefNum;
    SInt32 parID;
    Str63 name;
    UInt32 node;
};
using FSSpecPtr = FSSpec*;

struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
};

struct UTCDateTime {
    UInt16 highSeconds;
    UInt32 lowSeconds;
    UInt16 fraction;
};

struct FileInfo {
    OSType fileType;
    OSType fileCreator;
    UInt16 finderFlags;
    Point location;
    UInt16 reservedField;
};

struct FolderInfo {
    Rect windowBounds;
    UInt16 finderFlags;
    Point location;
    UInt16 reservedField;
};

using FSCatalogInfoBitmap = UInt32;
enum : FSCatalogInfoBitmap {
    kFSCatInfoNone = 0,
    kFSCatInfoTextEncoding = 0x00000001,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoVolume = 0x00000004,
    kFSCatInfoParentDirID = 0x00000008,
    kFSCatInfoNodeID = 0x00000010,
    kFSCatInfoCreateDate = 0x00000020,
    kFSCatInfoContentMod = 0x00000040,
    kFSCatInfoAttrMod = 0x00000080,
    kFSCatInfoAccessDate = 0x00000100,
    kFSCatInfoBackupDate = 0x00000200,
    kFSCatInfoPermissions = 0x00000400,
    kFSCatInfoFinderInfo = 0x00000800,
    kFSCatInfoFinderXInfo = 0x00001000,
    kFSCatInfoValence = 0x00002000,
    kFSCatInfoDataSizes = 0x00004000,
    kFSCatInfoRsrcSizes = 0x00008000,
    kFSCatInfoGettableInfo = 0x0003FFFF,
};

enum : UInt16 {
    kFSNodeLockedBit = 0,
    kFSNodeLockedMask = 0x0001,
    kFSNodeIsDirectoryBit = 4,
    kFSNodeIsDirectoryMask = 0x0010,
};

// Finder flags.
enum : UInt16 {
    kIsOnDesk = 0x0001,
    kHasCustomIcon = 0x0400,
    kIsStationery = 0x0800,
    kNameLocked = 0x1000,
    kHasBundle = 0x2000,
    kIsInvisible = 0x4000,
    kIsAlias = 0x8000,
};

struct FSCatalogInfo {
    UInt16 nodeFlags;
    FSVolumeRefNum volume;
    UInt32 parentDirID;
    UInt32 nodeID;
    UInt8 sharingFlags;
    UInt8 userPrivileges;
    UInt8 reserved1;
    UInt8 reserved2;
    UTCDateTime createDate;
    UTCDateTime contentModDate;
    UTCDateTime attributeModDate;
    UTCDateTime accessDate;
    UTCDateTime backupDate;
    UInt32 permissions[4]; // owner id, group id, mode, 0
    UInt8 finderInfo[16];  // a FileInfo or FolderInfo
    UInt8 extFinderInfo[16];
    UInt64 dataLogicalSize;
    UInt64 dataPhysicalSize;
    UInt64 rsrcLogicalSize; // always 0: there are no resource forks
    UInt64 rsrcPhysicalSize;
    UInt32 valence; // number of items in a folder
    TextEncoding textEncodingHint;
};

enum : OSErr {
    rfNumErr = -51,
    notAFileErr = -1302,
    errFSRefsDifferent = -1420,
    fsDataTooBigErr = -1310,
    errFSOperationNotSupported = -1426,
    afpObjectTypeErr = -5025,
};

// The one volume: the root file system. The folder that holds "/" has the id fsRtParID.
enum : FSVolumeRefNum { kFSRootVolume = -100 };
constexpr UInt32 fsRtParID = 1;

// An item by its UTF-8 path (made absolute against the working directory, '.' and '..' and
// repeated slashes folded). fnfErr when it does not exist.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The absolute UTF-8 path of an item, terminated. errFSBadFSRef for a cleared or foreign
// reference, fsDataTooBigErr when the path and its terminator do not fit.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
// The item name inside the folder parentRef (the name is UTF-16, without '/').
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef);
// noErr for the same item, errFSRefsDifferent for two others.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);

// Catalog information of the item. outName receives its on-disk name, fsSpec its FSSpec,
// parentRef its folder. A reference to an item that no longer exists gives
// fnfErr; a cleared or foreign reference errFSBadFSRef.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);
// Writes the Finder information (kFSCatInfoFinderInfo) and the lock (kFSCatInfoNodeFlags,
// kFSNodeLockedMask: a locked item has no write permission). Other bits are ignored.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo* catalogInfo);

// Creates an empty file (never replacing an item: dupFNErr) with the catalog information of
// whichInfo (Finder information and the lock are applied). bdNamErr for an empty name or one
// holding '/' or 0; dirNFErr when the parent is missing or not a folder.
OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                          FSRef* newRef, FSSpec* newSpec);
OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                               FSRef* newRef, FSSpec* newSpec, UInt32* newDirID);
// Deletes a file or an empty folder. fBsyErr while this process has the file open (a data fork
// or any other descriptor), fBsyErr for a folder that is not empty, fLckdErr for a locked file,
// permErr when the folder does not allow it.
OSErr FSDeleteObject(const FSRef* ref);

// FSSpecs. FSMakeFSSpec answers fnfErr for a missing item but still fills the FSSpec;
// so does FSPathMakeFSSpec, which takes a UTF-8 path (dirNFErr when its folder is missing).
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
OSErr FSPathMakeFSSpec(const UInt8* path, FSSpec* spec);
// fnfErr for an FSSpec of an item that does not exist (yet).
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);
OSErr FSpSetFLock(const FSSpec* spec);
OSErr FSpRstFLock(const FSSpec* spec);

// Aliases are symbolic links: FSIsAliasFile tells whether the item is one (folderFlag: whether
// the item itself is a folder); FSResolveAliasFile replaces theRef by its target (the final
// target with resolveAliasChains, which follows links as realpath does).
OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag);
OSErr FSResolveAliasFile(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder,
                         Boolean* wasAliased);

// Forks: only the data fork exists (its name is empty); any other name is errFSBadForkName.
enum : UInt16 {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};
OSErr FSGetDataForkName(HFSUniStr255* dataForkName);
OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName);
// A locked file opens for reading only: write permission gives permErr.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                 SInt8 permissions, FSIORefNum* forkRefNum);
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void* buffer, ByteCount* actualCount);
OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void* buffer, ByteCount* actualCount);
OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position);
OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize);
OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSCloseFork(FSIORefNum forkRefNum);

// Special folders.
enum : SInt16 {
    kOnSystemDisk = -32768,
    kOnAppropriateDisk = -32767,
    kSystemDomain = -32766,
    kLocalDomain = -32765,
    kUserDomain = -32763,
};
enum : OSType {
    kDesktopFolderType = 'desk',
    kPictureDocumentsFolderType = 'pdoc',
    kTemporaryFolderType = 'temp',
    kPreferencesFolderType = 'pref',
    kSystemPreferencesFolderType = 'sprf',
    kCurrentUserFolderType = 'cusr',
};
// 'desk': XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop. 'pdoc': XDG_PICTURES_DIR, else
// ~/Pictures. 'temp': $XDG_RUNTIME_DIR when it is a folder of the user's own with mode 0700, else /tmp/corvanel-<uid>, created 0700 and checked
// to be a folder (not a link) of the user's own that nobody else may enter. 'pref' and 'sprf':
// ${XDG_CONFIG_HOME:-~/.config}. 'cusr': the home folder ($HOME, else the password entry's). With
// createFolder a missing folder is created (0700). fnfErr when there is no such folder.
OSErr FSFindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);

// Launch Services over an FSRef: opens the file it names, as LSOpenPath (platform/process); the
// path comes from FSRefMakePath (its error for a stale reference). The launched application's
// reference is not known here: a non-null outLaunchedRef is left as it is.
OSStatus LSOpenFSRef(const FSRef* inRef, FSRef* outLaunchedRef);
