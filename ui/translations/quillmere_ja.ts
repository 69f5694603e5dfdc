<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Preview</name>
    <message>
        <source>It cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image cannot be decoded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound&apos;s header cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TBrowser</name>
    <message>
        <source>Quillmere archive browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter by name: part of it, or a wildcard such as *.BMP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xtract</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Replace Bytes with File…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add Files…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re&amp;name…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re&amp;move</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extract &amp;Selected…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extract &amp;All…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Shift+E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is not a VCT archive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a member to preview it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open an archive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VCT files (*.vct)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has changes that are not saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save them before you go on?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the archive as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillmere browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read: its bytes lie outside the archive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace the bytes of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The member&apos;s bytes are not replaced.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file is added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New name for %1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The member is not renamed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing is extracted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extracting into %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped after %1 of %2 members.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open an archive with File ▸ Open, or drop one here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1[*] – Quillmere archive browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 members shown, %3 of %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped; %1 is as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not saved: member %2 %3 cannot go into it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved 1 member to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved %1 members to %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extracted 1 member.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extracted %1 members.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extraction ended after 1 member.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extraction ended after %1 members.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 member was left out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 members were left out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 member cannot be read or extracted as it stands.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 members cannot be read or extracted as they stand.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 member has warnings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 members have warnings.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Texts</name>
    <message>
        <source>outside the archive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>refused name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>same name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>overlap</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The archive cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is not a VCT archive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its %1 bytes at offset %2 lie outside the archive of %3 bytes; it cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extraction refuses it: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Same name as member %1 (%2): extracting both keeps only this one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shares bytes with member %1 (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shares bytes with the header or the directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The directory runs to the end of the file without a terminating record.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No record ends the directory, so the archive has no members.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 bytes at offsets %2 to %3 belong to no member.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An archive holds at most 8191 members.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data would reach past byte 2147483647, beyond a 32-bit offset.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped; nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: a member of that name is in the archive already.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read: its bytes lie outside the archive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read: the archive ends inside it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is refused: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read from %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The directory %1 cannot be created: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name holds a \, / or :.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name is not valid code page 932.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name is not a file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name cannot be written in code page 932.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name holds a NUL byte.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name has nothing before its last dot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name has more than 19 bytes before its last dot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name needs exactly three bytes after its last dot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name has a space just before its last dot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a VCT archive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 changed its size while it was read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its name is that of %1 too; extracting would keep only one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its bytes lie outside the archive, so they cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a symbolic link to nothing.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>browser</name>
    <message>
        <source>text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>browser::ExtractDialog</name>
    <message>
        <source>Extract</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A missing directory is created; files of the same names in it are replaced.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extract into</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write 1 member into the directory:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write %1 members into the directory:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>browser::MemberModel</name>
    <message>
        <source>%1 (+%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bytes replaced by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renamed from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>#</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Findings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>browser::PreviewPane</name>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1:%2.%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a member to preview it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1:1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the picture at its own size instead of fitting it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This build has no Qt Multimedia, so it cannot play sounds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 picture, %2 × %3 pixels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text in UTF-8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text in code page 932</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text in code page 932, with bytes it cannot read shown as �</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only the first %1 bytes are shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rate: %1 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channels: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bits per sample: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
