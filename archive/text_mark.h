// Marks an English text of the core as a source text that front ends translate. It stays the
// text itself; the browser's translation tools read the mark (as QT_TRANSLATE_NOOP).
#pragma once

#define VCT_TEXT(context, text) text
