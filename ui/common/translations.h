// The program's own translations, shared by both windows.
#pragma once

// Installs the translation of the browser's texts, the main window's lines below a message and
// the core's texts for the default locale (again when it changed).
void loadTranslation();
