// The Mac file types the program knows: each one's primary file-name extension, its accepted
// extensions (separated by ';', no dots) and a description, for the file dialogs' filters.
#pragma once

#include "foundation/WideString.h"
#include "platform/base/MacTypes.h"

// Each copies its text into out and returns true; false, with out untouched, for a type that is
// not in the table or has no extension. Types compare as exact 32-bit values.
bool GetFileTypeExtension(OSType type, WideString& out);
bool GetFileTypeExtensions(OSType type, WideString& out);
bool GetFileTypeDescription(OSType type, WideString& out);
