// Result codes of the Mac OS interfaces that the platform layer stands in for. Each area may add
// codes of its own in its own header; the ones here are shared by several areas.
#pragma once

#include "platform/base/MacTypes.h"

enum : OSStatus {
    noErr = 0,
    // General
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    unimpErr = -4,
    userCanceledErr = -128,
    // File Manager
    dirFulErr = -33,
    dskFulErr = -34,
    nsvErr = -35,
    ioErr = -36,
    bdNamErr = -37,
    fnOpnErr = -38,
    eofErr = -39,
    posErr = -40,
    tmfoErr = -42,
    fnfErr = -43,
    wPrErr = -44,
    fLckdErr = -45,
    vLckdErr = -46,
    fBsyErr = -47,
    dupFNErr = -48,
    opWrErr = -49,
    permErr = -54,
    wrPermErr = -61,
    dirNFErr = -120,
    errFSBadFSRef = -1401,
    errFSBadForkName = -1402,
    errFSBadBuffer = -1403,
    errFSBadForkRef = -1404,
    errFSBadInfoBitmap = -1405,
    errFSMissingCatInfo = -1406,
    errFSNotAFolder = -1407,
    errFSMissingName = -1409,
    errFSNameTooLong = -1410,
    afpAccessDenied = -5000,
    // Resource Manager
    resNotFound = -192,
    resFNotFound = -193,
    mapReadErr = -199,
    // Carbon Event Manager
    eventAlreadyPostedErr = -9860,
    eventTargetBusyErr = -9861,
    eventClassInvalidErr = -9862,
    eventClassIncorrectErr = -9864,
    eventHandlerAlreadyInstalledErr = -9866,
    eventInternalErr = -9868,
    eventKindIncorrectErr = -9869,
    eventParameterNotFoundErr = -9870,
    eventNotHandledErr = -9874,
    eventLoopTimedOutErr = -9875,
    eventLoopQuitErr = -9876,
    eventNotInQueueErr = -9877,
    eventHotKeyExistsErr = -9878,
    eventHotKeyInvalidErr = -9879,
    // Gestalt
    gestaltUndefSelectorErr = -5551,
};
