// The data browser control: a tree of items named by 32-bit ids, whose containers open and close.
// Items are shown by their ids; nothing in the program makes one.
#pragma once

#include "platform/hitoolbox/Controls.h"

using DataBrowserItemID = UInt32;
using DataBrowserItemState = UInt32;
using DataBrowserViewStyle = OSType;
using DataBrowserPropertyID = UInt32;

constexpr DataBrowserItemID kDataBrowserNoItem = 0;
constexpr DataBrowserViewStyle kDataBrowserListView = 'lstv';
constexpr DataBrowserPropertyID kDataBrowserItemNoProperty = 0;

enum : DataBrowserItemState {
    kDataBrowserItemNoState = 0,
    kDataBrowserItemIsSelected = 1u << 0,
    kDataBrowserContainerIsOpen = 1u << 1,
};

enum : OSStatus {
    errDataBrowserNotConfigured = -4970,
    errDataBrowserItemNotFound = -4971,
};

OSStatus CreateDataBrowserControl(WindowRef window, const Rect* bounds, DataBrowserViewStyle style,
                                  ControlRef* outControl);
// Adds the items inside the container (kDataBrowserNoItem: the top level). The container must be
// an item already; ids are unique in the browser and not kDataBrowserNoItem (paramErr).
OSStatus AddDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 count,
                             const DataBrowserItemID* items, DataBrowserPropertyID preSort);
// errDataBrowserItemNotFound for an id that is not an item; errDataBrowserNotConfigured for a
// control that is not a data browser.
OSStatus OpenDataBrowserContainer(ControlRef browser, DataBrowserItemID container);
OSStatus CloseDataBrowserContainer(ControlRef browser, DataBrowserItemID container);
OSStatus GetDataBrowserItemState(ControlRef browser, DataBrowserItemID item,
                                 DataBrowserItemState* state);
