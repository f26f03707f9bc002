// Hooks for tests of the file layer.
#pragma once

// Makes every extended-attribute call behave as on a file system without extended attributes
// (ENOTSUP), so tests can show that creating files still works there.
void FSSimulateNoExtendedAttributes(bool simulate);
