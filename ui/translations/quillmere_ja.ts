<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ExistingFiles</name>
    <message>
        <source>Quillmere browser</source>
        <translation>Quillmere ブラウザー</translation>
    </message>
    <message>
        <source>%1 already exists.</source>
        <translation>%1 はすでにあります。</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>置き換え</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation>すべて置き換え</translation>
    </message>
    <message>
        <source>Skip All</source>
        <translation>すべてスキップ</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>today %1</source>
        <translation>今日 %1</translation>
    </message>
    <message>
        <source>yesterday %1</source>
        <translation>昨日 %1</translation>
    </message>
    <message>
        <source>the file there: %1, %2; the member: %3</source>
        <translation>そこにあるファイル: %1、%2。メンバー: %3</translation>
    </message>
    <message>
        <source>Replace the file in %1 with the member, keep it as it is, or keep both?</source>
        <translation>%1 にあるこのファイルをメンバーで置き換えますか、そのまま残しますか、それとも両方残しますか?</translation>
    </message>
    <message>
        <source>Keep Both</source>
        <translation>両方残す</translation>
    </message>
</context>
<context>
    <name>Preview</name>
    <message>
        <source>It cannot be read: %1</source>
        <translation>読めません: %1</translation>
    </message>
    <message>
        <source>The image cannot be decoded: %1</source>
        <translation>画像を復号できません: %1</translation>
    </message>
    <message>
        <source>The sound&apos;s header cannot be read.</source>
        <translation>音声のヘッダーを読めません。</translation>
    </message>
</context>
<context>
    <name>StatusLine</name>
    <message>
        <source>%1 of %2 members shown, %3 of %4</source>
        <translation>%2 個中 %1 個を表示、%4 中 %3</translation>
    </message>
    <message>
        <source>; %1 selected, %2</source>
        <translation>、%1 個選択、%2</translation>
    </message>
    <message>
        <source>1 member cannot be read or extracted as it stands.</source>
        <translation>1 個のメンバーはこのままでは読めないか展開できません。</translation>
    </message>
    <message>
        <source>%1 members cannot be read or extracted as they stand.</source>
        <translation>%1 個のメンバーはこのままでは読めないか展開できません。</translation>
    </message>
    <message>
        <source>1 member has warnings.</source>
        <translation>1 個のメンバーに警告があります。</translation>
    </message>
    <message>
        <source>%1 members have warnings.</source>
        <translation>%1 個のメンバーに警告があります。</translation>
    </message>
</context>
<context>
    <name>TBrowser</name>
    <message>
        <source>Quillmere archive browser</source>
        <translation>Quillmere アーカイブブラウザー</translation>
    </message>
    <message>
        <source>Filter by name: part of it, or a wildcard such as *.BMP</source>
        <translation>名前で絞り込み: 名前の一部、または *.BMP のようなワイルドカード</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>E&amp;xtract</source>
        <translation>展開(&amp;X)</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>ツール</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>開く(&amp;O)…</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation>名前を付けて保存(&amp;A)…</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>閉じる(&amp;C)</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>元に戻す(&amp;U)</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation>Ctrl+Z</translation>
    </message>
    <message>
        <source>&amp;Replace Bytes with File…</source>
        <translation>ファイルで中身を置き換え(&amp;R)…</translation>
    </message>
    <message>
        <source>&amp;Add Files…</source>
        <translation>ファイルを追加(&amp;A)…</translation>
    </message>
    <message>
        <source>Ins</source>
        <translation>Ins</translation>
    </message>
    <message>
        <source>Re&amp;name…</source>
        <translation>名前を変更(&amp;N)…</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>Re&amp;move</source>
        <translation>削除(&amp;M)</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>Extract &amp;Selected…</source>
        <translation>選択したものを展開(&amp;S)…</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>Extract &amp;All…</source>
        <translation>すべて展開(&amp;A)…</translation>
    </message>
    <message>
        <source>Ctrl+Shift+E</source>
        <translation>Ctrl+Shift+E</translation>
    </message>
    <message>
        <source>%1 cannot be opened.</source>
        <translation>%1 を開けません。</translation>
    </message>
    <message>
        <source>It is not a VCT archive.</source>
        <translation>VCT アーカイブではありません。</translation>
    </message>
    <message>
        <source>Select a member to preview it.</source>
        <translation>メンバーを選ぶとプレビューを表示します。</translation>
    </message>
    <message>
        <source>Open an archive</source>
        <translation>アーカイブを開く</translation>
    </message>
    <message>
        <source>VCT files (*.vct)</source>
        <translation>VCT ファイル (*.vct)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Quillmere browser</source>
        <translation>Quillmere ブラウザー</translation>
    </message>
    <message>
        <source>%1 cannot be read: its bytes lie outside the archive.</source>
        <translation>%1 を読めません: データがアーカイブの外にあります。</translation>
    </message>
    <message>
        <source>Replace the bytes of %1</source>
        <translation>%1 の中身を置き換え</translation>
    </message>
    <message>
        <source>The member&apos;s bytes are not replaced.</source>
        <translation>メンバーの中身は置き換えていません。</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>ファイルを追加</translation>
    </message>
    <message>
        <source>No file is added.</source>
        <translation>ファイルは追加していません。</translation>
    </message>
    <message>
        <source>The member is not renamed.</source>
        <translation>メンバーの名前は変えていません。</translation>
    </message>
    <message>
        <source>Nothing is extracted.</source>
        <translation>何も展開していません。</translation>
    </message>
    <message>
        <source>Extracting into %1</source>
        <translation>%1 に展開しています</translation>
    </message>
    <message>
        <source>Stopped after %1 of %2 members.</source>
        <translation>%2 個中 %1 個で停止しました。</translation>
    </message>
    <message>
        <source>Open an archive with File ▸ Open, or drop one here.</source>
        <translation>ファイル ▸ 開く でアーカイブを開くか、ここにドロップしてください。</translation>
    </message>
    <message>
        <source>%1[*] – Quillmere archive browser</source>
        <translation>%1[*] – Quillmere アーカイブブラウザー</translation>
    </message>
    <message>
        <source>Extracted 1 member.</source>
        <translation>1 個のメンバーを展開しました。</translation>
    </message>
    <message>
        <source>Extracted %1 members.</source>
        <translation>%1 個のメンバーを展開しました。</translation>
    </message>
    <message>
        <source>Extraction ended after 1 member.</source>
        <translation>1 個で展開が止まりました。</translation>
    </message>
    <message>
        <source>Extraction ended after %1 members.</source>
        <translation>%1 個で展開が止まりました。</translation>
    </message>
    <message>
        <source>1 member was left out.</source>
        <translation>1 個のメンバーを除外しました。</translation>
    </message>
    <message>
        <source>%1 members were left out.</source>
        <translation>%1 個のメンバーを除外しました。</translation>
    </message>
    <message>
        <source>Browse the Archive…</source>
        <translation>アーカイブを閲覧…</translation>
    </message>
    <message>
        <source>Open the browser on the archive named in this field</source>
        <translation>この欄のアーカイブをブラウザーで開きます</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;About the Browser</source>
        <translation>ブラウザーについて(&amp;A)</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>&amp;Copy Name</source>
        <translation>名前をコピー(&amp;C)</translation>
    </message>
    <message>
        <source>About the Quillmere archive browser</source>
        <translation>Quillmere アーカイブブラウザーについて</translation>
    </message>
    <message>
        <source>Quillmere archive browser %1</source>
        <translation>Quillmere アーカイブブラウザー %1</translation>
    </message>
    <message>
        <source>Looks inside VCT archives, previews their members, writes chosen ones out, and edits and saves them.</source>
        <translation>VCT アーカイブの中を見て、メンバーをプレビューし、選んだものを書き出し、編集して保存します。</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>やり直し(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <translation>元に戻す(&amp;U): %1</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <translation>やり直し(&amp;R): %1</translation>
    </message>
    <message>
        <source>Nothing is extracted: no chosen member can be read and written as a file.</source>
        <translation>何も展開していません: 選んだメンバーはどれも読めないか、ファイルとして書けません。</translation>
    </message>
    <message>
        <source>The files are ready: drag the rows again to drop them.</source>
        <translation>ファイルの準備ができました。もう一度行をドラッグしてドロップしてください。</translation>
    </message>
    <message>
        <source>Preparing the dragged files</source>
        <translation>ドラッグするファイルを準備しています</translation>
    </message>
    <message>
        <source>No archive opened yet</source>
        <translation>まだアーカイブを開いていません</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>最近使ったアーカイブ(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Preview</source>
        <translation>プレビュー(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>開く(&amp;O)</translation>
    </message>
    <message>
        <source>Open &amp;With…</source>
        <translation>アプリケーションで開く(&amp;W)…</translation>
    </message>
    <message>
        <source>Its bytes lie outside the archive.</source>
        <translation>バイト列がアーカイブの外にあります。</translation>
    </message>
    <message>
        <source>Preparing %1</source>
        <translation>%1 を準備しています</translation>
    </message>
    <message>
        <source>It cannot be written to a file for another program: %1</source>
        <translation>ほかのプログラムに渡すファイルに書き出せません: %1</translation>
    </message>
    <message>
        <source>%1 cannot be opened: no application is registered for files of the type %2.</source>
        <translation>%1 を開けません: 種類 %2 のファイルを開くアプリケーションが登録されていません。</translation>
    </message>
    <message>
        <source>Choose a program for it?</source>
        <translation>開くプログラムを選びますか?</translation>
    </message>
    <message>
        <source>Open With…</source>
        <translation>アプリケーションで開く…</translation>
    </message>
    <message>
        <source>%1 was changed in another program.</source>
        <translation>%1 がほかのプログラムで変更されました。</translation>
    </message>
    <message>
        <source>Put its new bytes (%1) into %2 in place of the member&apos;s? Undo takes them out again.</source>
        <translation>新しいバイト列 (%1) をメンバーの代わりに %2 に入れますか? 「元に戻す」で取り消せます。</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>置き換える</translation>
    </message>
    <message>
        <source>Don&apos;t Replace</source>
        <translation>置き換えない</translation>
    </message>
    <message>
        <source>The member was removed meanwhile.</source>
        <translation>その間にメンバーが削除されました。</translation>
    </message>
    <message>
        <source>The member was renamed to %1 meanwhile.</source>
        <translation>その間にメンバーの名前が %1 に変更されました。</translation>
    </message>
    <message>
        <source>Its archive is no longer open.</source>
        <translation>元のアーカイブはもう開かれていません。</translation>
    </message>
    <message>
        <source>%1 was changed in another program, but it cannot go back into the archive.</source>
        <translation>%1 がほかのプログラムで変更されましたが、アーカイブに戻せません。</translation>
    </message>
    <message>
        <source>The changed file stays at %1 until this window is closed.</source>
        <translation>変更されたファイルは、このウィンドウを閉じるまで %1 に残ります。</translation>
    </message>
    <message>
        <source>1 file already there was kept.</source>
        <translation>すでにあった 1 個のファイルは残しました。</translation>
    </message>
    <message>
        <source>%1 files already there were kept.</source>
        <translation>すでにあった %1 個のファイルは残しました。</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>one sentence, then the next</comment>
        <translation>%1%2</translation>
    </message>
    <message>
        <source>%1 is open in another program; what it saves there is offered back to the archive.</source>
        <translation>%1 をほかのプログラムで開きました。そこで保存した内容をアーカイブに戻すか尋ねます。</translation>
    </message>
    <message>
        <source>%1 ended as soon as it started, saying:
%2</source>
        <translation>%1 は起動してすぐに終了しました。そのメッセージ:
%2</translation>
    </message>
    <message>
        <source>Nothing is undone.</source>
        <translation>何も元に戻していません。</translation>
    </message>
    <message>
        <source>Nothing is redone.</source>
        <translation>何もやり直していません。</translation>
    </message>
    <message>
        <source>Nothing is removed.</source>
        <translation>何も削除していません。</translation>
    </message>
    <message>
        <source>&amp;Archive</source>
        <translation>アーカイブ(&amp;A)</translation>
    </message>
    <message>
        <source>These files are not added:</source>
        <translation>次のファイルは追加されません:</translation>
    </message>
    <message>
        <source>%1 is open in another program.</source>
        <translation>%1 はほかのプログラムで開かれています。</translation>
    </message>
    <message>
        <source>%1 are open in other programs.</source>
        <translation>%1 はほかのプログラムで開かれています。</translation>
    </message>
    <message>
        <source>What is saved there from now on will not come back into the archive.</source>
        <translation>これ以降そちらで保存した内容はアーカイブに戻りません。</translation>
    </message>
    <message>
        <source>Keep Watching</source>
        <translation>見張り続ける</translation>
    </message>
    <message>
        <source>Close Anyway</source>
        <translation>このまま閉じる</translation>
    </message>
    <message>
        <source>%1 is renamed %2, which the filter hides.</source>
        <translation>%1 を %2 に変更しました。フィルターで隠れています。</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>すべて選択(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Deselect All</source>
        <translation>選択を解除(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Invert Selection</source>
        <translation>選択を反転(&amp;I)</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>プロパティ(&amp;P)</translation>
    </message>
    <message>
        <source>1 later member replaced the file of an earlier one of the same name.</source>
        <translation>後のメンバー 1 個が、同じ名前の前のメンバーのファイルを置き換えました。</translation>
    </message>
    <message>
        <source>%1 later members replaced the files of earlier ones of the same name.</source>
        <translation>後のメンバー %1 個が、同じ名前の前のメンバーのファイルを置き換えました。</translation>
    </message>
    <message>
        <source>&amp;Toolbar</source>
        <translation>ツールバー(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Status Line</source>
        <translation>ステータス行(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Reset Layout</source>
        <translation>レイアウトを元に戻す(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;New Archive…</source>
        <translation>新しいアーカイブ(&amp;N)…</translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation>読み直す(&amp;R)</translation>
    </message>
    <message>
        <source>C&amp;heck</source>
        <translation>検査(&amp;H)</translation>
    </message>
    <message>
        <source>Kind %1 (a header of %2 bytes)</source>
        <translation>種類 %1 (ヘッダー %2 バイト)</translation>
    </message>
    <message>
        <source>New Archive</source>
        <translation>新しいアーカイブ</translation>
    </message>
    <message>
        <source>The archive&apos;s kind:</source>
        <translation>アーカイブの種類:</translation>
    </message>
    <message>
        <source>No archive is made.</source>
        <translation>アーカイブは作られませんでした。</translation>
    </message>
    <message>
        <source>Every member can be extracted as it stands.</source>
        <translation>どのメンバーもこのまま展開できます。</translation>
    </message>
    <message>
        <source>One finding:</source>
        <translation>見つかったこと 1 件:</translation>
    </message>
    <message>
        <source>%1 findings:</source>
        <translation>見つかったこと %1 件:</translation>
    </message>
    <message>
        <source>Findings</source>
        <translation>検査結果</translation>
    </message>
    <message>
        <source>What the check of the archive found wrong with its members</source>
        <translation>アーカイブの検査でメンバーに見つかった問題</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>フィルター</translation>
    </message>
    <message>
        <source>Shows only the members whose name holds this text or matches this wildcard</source>
        <translation>名前にこの文字列を含む、またはこのワイルドカードに一致するメンバーだけを表示します</translation>
    </message>
    <message>
        <source>Members and preview</source>
        <translation>メンバーとプレビュー</translation>
    </message>
    <message>
        <source>Drag the handle between the panes to share the width</source>
        <translation>ペインの間のつまみをドラッグして幅を分けます</translation>
    </message>
    <message>
        <source>Members</source>
        <translation>メンバー</translation>
    </message>
    <message>
        <source>The archive&apos;s members: name, size, type and what the check found</source>
        <translation>アーカイブのメンバー: 名前、サイズ、種類、検査結果</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>The selected member as a picture, a text, a sound or its bytes</source>
        <translation>選択したメンバーを画像、テキスト、音声、またはバイト列で表示します</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>ステータス</translation>
    </message>
    <message>
        <source>More tools</source>
        <translation>その他のツール</translation>
    </message>
    <message>
        <source>More menus</source>
        <translation>その他のメニュー</translation>
    </message>
    <message>
        <source>Clear the filter</source>
        <translation>フィルターを消去</translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 ほか %n 件</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TFormMain</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>Texts</name>
    <message>
        <source>outside the archive</source>
        <translation>アーカイブ外</translation>
    </message>
    <message>
        <source>refused name</source>
        <translation>使えない名前</translation>
    </message>
    <message>
        <source>same name</source>
        <translation>同名</translation>
    </message>
    <message>
        <source>overlap</source>
        <translation>重なり</translation>
    </message>
    <message>
        <source>negative size</source>
        <translation>負のサイズ</translation>
    </message>
    <message>
        <source>damaged</source>
        <translation>破損</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: a member of that name is in the archive already.</source>
        <translation>%1: 同じ名前のメンバーがすでにあります。</translation>
    </message>
    <message>
        <source>%1 cannot be read from %2: %3</source>
        <translation>%2 から %1 を読めません: %3</translation>
    </message>
    <message>
        <source>The directory %1 cannot be created: %2</source>
        <translation>ディレクトリ %1 を作れません: %2</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>%1 を書き込めません: %2</translation>
    </message>
    <message>
        <source>member %1 (%2)</source>
        <translation>メンバー %1 (%2)</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 を読めません: %2。</translation>
    </message>
    <message>
        <source>%1 is refused: %2.</source>
        <translation>%1 は使えません: %2。</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2。</translation>
    </message>
    <message>
        <source>1 byte</source>
        <translation>1 バイト</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 バイト</translation>
    </message>
    <message>
        <source>The archive is being saved; change it once that has finished.</source>
        <translation>アーカイブを保存中です。保存が終わってから変更してください。</translation>
    </message>
</context>
<context>
    <name>browser</name>
    <message>
        <source>text</source>
        <translation>テキスト</translation>
    </message>
    <message>
        <source>other</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>No program is named.</source>
        <translation>プログラムが指定されていません。</translation>
    </message>
    <message>
        <source>There is no program %1.</source>
        <translation>プログラム %1 がありません。</translation>
    </message>
    <message>
        <source>%1 cannot be started: %2</source>
        <translation>%1 を起動できません: %2</translation>
    </message>
    <message>
        <source>No application is registered for files of the type %1.</source>
        <translation>種類 %1 のファイルを開くアプリケーションが登録されていません。</translation>
    </message>
    <message>
        <source>The command %1 cannot be split into arguments: a quote is not closed.</source>
        <translation>コマンド %1 を引数に分けられません: 引用符が閉じていません。</translation>
    </message>
    <message>
        <source>%1 cannot be started: its desktop entry %2 is gone.</source>
        <translation>%1 を起動できません: デスクトップエントリー %2 がなくなっています。</translation>
    </message>
    <message>
        <source>Quillmere browser</source>
        <translation>Quillmere ブラウザー</translation>
    </message>
    <message>
        <source>A member named %1 is in the archive already.</source>
        <translation>%1 という名前のメンバーはすでにアーカイブにあります。</translation>
    </message>
    <message>
        <source>Replace its bytes with the file&apos;s, or leave the file out?</source>
        <translation>そのバイトをファイルのもので置き換えますか、それともファイルを除きますか?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>置き換え</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>Do the same for the other files</source>
        <translation>ほかのファイルにも同じようにする</translation>
    </message>
    <message>
        <source>Add under another name</source>
        <translation>別の名前で追加</translation>
    </message>
</context>
<context>
    <name>browser::ApplicationIndex</name>
    <message>
        <source>Its desktop entry is gone.</source>
        <translation>デスクトップエントリがなくなっています。</translation>
    </message>
</context>
<context>
    <name>browser::ArchiveTools</name>
    <message>
        <source>&amp;Compare With…</source>
        <translation>比較(&amp;C)…</translation>
    </message>
    <message>
        <source>Make &amp;Patch…</source>
        <translation>パッチを作成(&amp;P)…</translation>
    </message>
    <message>
        <source>&amp;Apply Patch…</source>
        <translation>パッチを適用(&amp;A)…</translation>
    </message>
    <message>
        <source>Compare With</source>
        <translation>比較</translation>
    </message>
    <message>
        <source>VCT files (*.vct *.VCT)</source>
        <translation>VCT ファイル (*.vct *.VCT)</translation>
    </message>
    <message>
        <source>Make Patch: the archive the changes are made to</source>
        <translation>パッチの作成: 変更前のアーカイブ</translation>
    </message>
    <message>
        <source>Make Patch: the patch to write</source>
        <translation>パッチの作成: 書き出すパッチ</translation>
    </message>
    <message>
        <source>Patches (*.qmp *.QMP)</source>
        <translation>パッチ (*.qmp *.QMP)</translation>
    </message>
    <message>
        <source>Making a patch…</source>
        <translation>パッチを作成しています…</translation>
    </message>
    <message>
        <source>Quillmere browser</source>
        <translation>Quillmere ブラウザー</translation>
    </message>
    <message>
        <source>The patch is %1: it makes this archive from the other one, and can take it back.</source>
        <translation>パッチ %1 を書きました: もう一方のアーカイブからこのアーカイブを作り、元に戻すこともできます。</translation>
    </message>
    <message>
        <source>Apply Patch</source>
        <translation>パッチの適用</translation>
    </message>
    <message>
        <source>Apply Patch: the patched archive to write</source>
        <translation>パッチの適用: 書き出すアーカイブ</translation>
    </message>
    <message>
        <source>Applying a patch…</source>
        <translation>パッチを適用しています…</translation>
    </message>
    <message>
        <source>The patched archive is %1.</source>
        <translation>パッチを当てたアーカイブは %1 です。</translation>
    </message>
    <message>
        <source>Open It</source>
        <translation>開く</translation>
    </message>
</context>
<context>
    <name>browser::CompareDialog</name>
    <message>
        <source>header changed</source>
        <translation>ヘッダーが変更</translation>
    </message>
    <message>
        <source>added</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>removed</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>renamed</source>
        <translation>名前変更</translation>
    </message>
    <message>
        <source>moved</source>
        <translation>移動</translation>
    </message>
    <message>
        <source>name field changed</source>
        <translation>名前フィールドが変更</translation>
    </message>
    <message>
        <source>bytes outside members changed</source>
        <translation>メンバー外のバイトが変更</translation>
    </message>
    <message>
        <source>Compare %1 with %2</source>
        <translation>%1 と %2 の比較</translation>
    </message>
    <message>
        <source>Comparing…</source>
        <translation>比較しています…</translation>
    </message>
    <message>
        <source>Differences shown</source>
        <translation>表示する違い</translation>
    </message>
    <message>
        <source>Every difference</source>
        <translation>すべての違い</translation>
    </message>
    <message>
        <source>Filter by name</source>
        <translation>名前で絞り込む</translation>
    </message>
    <message>
        <source>Filter by name: part of it, or a wildcard such as *.TXT</source>
        <translation>名前で絞り込み: 名前の一部か、*.TXT のようなワイルドカード</translation>
    </message>
    <message>
        <source>Differences</source>
        <translation>違い</translation>
    </message>
    <message>
        <source>Difference</source>
        <translation>違い</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>前</translation>
    </message>
    <message>
        <source>After</source>
        <translation>後</translation>
    </message>
    <message>
        <source>They cannot be compared: %1</source>
        <translation>比較できません: %1</translation>
    </message>
    <message>
        <source>The two archives are the same, byte for byte.</source>
        <translation>二つのアーカイブはバイト単位で同じです。</translation>
    </message>
    <message>
        <source>One difference.</source>
        <translation>違いが 1 件あります。</translation>
    </message>
    <message>
        <source>%1 differences.</source>
        <translation>違いが %1 件あります。</translation>
    </message>
    <message>
        <source>%1 (was %2)</source>
        <translation>%1 (元は %2)</translation>
    </message>
    <message>
        <source>Not in the archive compared with.</source>
        <translation>比較先のアーカイブにはありません。</translation>
    </message>
    <message>
        <source>Not in this archive.</source>
        <translation>このアーカイブにはありません。</translation>
    </message>
</context>
<context>
    <name>browser::Document</name>
    <message>
        <source>Rename %1</source>
        <translation>%1 の名前の変更</translation>
    </message>
    <message>
        <source>Replace %1</source>
        <translation>%1 の置き換え</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>%1 の追加</translation>
    </message>
    <message>
        <source>Add %1 Files</source>
        <translation>%1 個のファイルの追加</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>%1 の削除</translation>
    </message>
    <message>
        <source>Remove %1 Members</source>
        <translation>%1 個のメンバーの削除</translation>
    </message>
</context>
<context>
    <name>browser::DropHint</name>
    <message>
        <source>Open %1</source>
        <translation>%1 を開く</translation>
    </message>
    <message>
        <source>Replace %1</source>
        <translation>%1 を置き換え</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>%1 を追加</translation>
    </message>
    <message>
        <source>Add %1 Files</source>
        <translation>%1 個のファイルを追加</translation>
    </message>
    <message>
        <source>Quillmere browser</source>
        <translation>Quillmere ブラウザー</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Open or Add %1</source>
        <translation>%1 を開く/追加</translation>
    </message>
    <message>
        <source>Replace %1 or Add</source>
        <translation>%1 を置き換え/追加</translation>
    </message>
    <message>
        <source>Replace the bytes of %1 with %2, or add %2 as a new member?</source>
        <translation>%1 の中身を %2 で置き換えますか? それとも %2 を新しいメンバーとして追加しますか?</translation>
    </message>
    <message>
        <source>Edit ▸ Undo takes either back.</source>
        <translation>どちらも「編集 ▸ 元に戻す」で元に戻せます。</translation>
    </message>
    <message>
        <source>Add as a New Member</source>
        <translation>新しいメンバーとして追加</translation>
    </message>
    <message>
        <source>%1 is an archive. Open it, or add it as a member?</source>
        <translation>%1 はアーカイブです。開きますか? それともメンバーとして追加しますか?</translation>
    </message>
    <message>
        <source>Opening it leaves this archive.</source>
        <translation>開くと、このアーカイブから離れます。</translation>
    </message>
    <message>
        <source>Add as a Member</source>
        <translation>メンバーとして追加</translation>
    </message>
</context>
<context>
    <name>browser::ExtractDialog</name>
    <message>
        <source>Extract</source>
        <translation>展開</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>参照…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Extract into</source>
        <translation>展開先</translation>
    </message>
    <message>
        <source>Write 1 member into the directory:</source>
        <translation>1 個のメンバーを書き出すディレクトリ:</translation>
    </message>
    <message>
        <source>Write %1 members into the directory:</source>
        <translation>%1 個のメンバーを書き出すディレクトリ:</translation>
    </message>
    <message>
        <source>A missing directory is created; you are asked before a file already in it is replaced.</source>
        <translation>ディレクトリがなければ作ります。中にすでにあるファイルは、置き換える前に確認します。</translation>
    </message>
</context>
<context>
    <name>browser::JobProgress</name>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
</context>
<context>
    <name>browser::MemberModel</name>
    <message>
        <source>%1 (+%2)</source>
        <translation>%1 (+%2)</translation>
    </message>
    <message>
        <source>Added from %1</source>
        <translation>%1 から追加</translation>
    </message>
    <message>
        <source>Bytes replaced by %1</source>
        <translation>%1 で中身を置き換え</translation>
    </message>
    <message>
        <source>Renamed from %1</source>
        <translation>%1 から名前を変更</translation>
    </message>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>オフセット</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>Findings</source>
        <translation>検査結果</translation>
    </message>
</context>
<context>
    <name>browser::MemberTable</name>
    <message>
        <source>Select All</source>
        <translation>すべて選択</translation>
    </message>
</context>
<context>
    <name>browser::OpenWithDialog</name>
    <message>
        <source>Open With</source>
        <translation>アプリケーションで開く</translation>
    </message>
    <message>
        <source>Open %1 (%2) with:</source>
        <translation>%1 (%2) を開くアプリケーション:</translation>
    </message>
    <message>
        <source>No application is registered for files of the type %1.</source>
        <translation>種類 %1 のファイルを開くアプリケーションが登録されていません。</translation>
    </message>
    <message>
        <source>Or type a command; the file is given as its last argument:</source>
        <translation>またはコマンドを入力してください。ファイルは最後の引数として渡されます:</translation>
    </message>
    <message>
        <source>program --option</source>
        <translation>プログラム --オプション</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>&amp;Browse…</source>
        <translation>参照(&amp;B)…</translation>
    </message>
    <message>
        <source>Choose a Program</source>
        <translation>プログラムの選択</translation>
    </message>
    <message>
        <source>&amp;Always open files of the type %1 with it</source>
        <translation>種類 %1 のファイルを常にこれで開く(&amp;A)</translation>
    </message>
    <message>
        <source>%1 cannot be made what opens files of the type %2.</source>
        <translation>%1 を種類 %2 のファイルを開くプログラムにできません。</translation>
    </message>
</context>
<context>
    <name>browser::PreviewPane</name>
    <message>
        <source>unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>%1:%2</source>
        <translation>%1:%2</translation>
    </message>
    <message>
        <source>This member is empty.</source>
        <translation>このメンバーは空です。</translation>
    </message>
    <message>
        <source>Select a member to preview it.</source>
        <translation>メンバーを選ぶとプレビューを表示します。</translation>
    </message>
    <message>
        <source>1:1</source>
        <translation>等倍</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>再生</translation>
    </message>
    <message>
        <source>Reading…</source>
        <translation>読み込み中…</translation>
    </message>
    <message>
        <source>%1, %2 bytes</source>
        <translation>%1、%2 バイト</translation>
    </message>
    <message>
        <source>%1 picture, %2 × %3 pixels</source>
        <translation>%1 画像、%2 × %3 ピクセル</translation>
    </message>
    <message>
        <source>Text in UTF-8</source>
        <translation>UTF-8 のテキスト</translation>
    </message>
    <message>
        <source>Text in code page 932</source>
        <translation>コードページ 932 のテキスト</translation>
    </message>
    <message>
        <source>Text in code page 932, with bytes it cannot read shown as �</source>
        <translation>コードページ 932 のテキスト (読めないバイトは � で表示)</translation>
    </message>
    <message>
        <source>Only the first %1 bytes are shown.</source>
        <translation>先頭の %1 バイトだけを表示しています。</translation>
    </message>
    <message>
        <source>Format: %1</source>
        <translation>形式: %1</translation>
    </message>
    <message>
        <source>Rate: %1 Hz</source>
        <translation>サンプリング周波数: %1 Hz</translation>
    </message>
    <message>
        <source>Channels: %1</source>
        <translation>チャンネル数: %1</translation>
    </message>
    <message>
        <source>Bits per sample: %1</source>
        <translation>量子化ビット数: %1</translation>
    </message>
    <message>
        <source>Duration: %1</source>
        <translation>長さ: %1</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>There is no sound output to play to.</source>
        <translation>再生先の音声出力がありません。</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>合わせる</translation>
    </message>
    <message>
        <source>Reduce a picture larger than the pane to fit it</source>
        <translation>枠より大きい画像を縮小して合わせます</translation>
    </message>
    <message>
        <source>Show the picture at its own size</source>
        <translation>画像を元の大きさで表示します</translation>
    </message>
    <message>
        <source>−</source>
        <translation>−</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>Sounds are played by the package quillmere-sound, which is not installed.</source>
        <translation>音声は quillmere-sound パッケージで再生しますが、インストールされていません。</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <comment>a button&apos;s tip, then its shortcut</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>ズーム</translation>
    </message>
    <message>
        <source>Fit, %1</source>
        <translation>全体表示、%1</translation>
    </message>
    <message>
        <source>1:1, %1</source>
        <translation>等倍、%1</translation>
    </message>
    <message>
        <source>Zoom, %1</source>
        <translation>ズーム、%1</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>再生位置</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>画像</translation>
    </message>
    <message>
        <source>The selected member&apos;s picture; scroll to see a part outside the pane</source>
        <translation>選択したメンバーの画像。ペインの外の部分はスクロールして見ます</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>テキスト</translation>
    </message>
    <message>
        <source>Plays the selected sound, or stops it</source>
        <translation>選択した音声を再生、または停止します</translation>
    </message>
    <message>
        <source>How far the sound has played; move it to seek</source>
        <translation>音声の再生位置。動かすとその位置に移ります</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>バイト列</translation>
    </message>
    <message>
        <source>The selected member&apos;s first bytes, in hexadecimal</source>
        <translation>選択したメンバーの先頭のバイト列 (16 進数)</translation>
    </message>
    <message>
        <source>Actual size</source>
        <translation>実際のサイズ</translation>
    </message>
    <message>
        <source>How large the picture is shown, against its own size</source>
        <translation>画像の元のサイズに対する表示の大きさ</translation>
    </message>
</context>
<context>
    <name>browser::PropertiesDialog</name>
    <message>
        <source>Properties of %1</source>
        <translation>%1 のプロパティ</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>パス:</translation>
    </message>
    <message>
        <source>Kind:</source>
        <translation>種類:</translation>
    </message>
    <message>
        <source>kind %1, a header of %2</source>
        <translation>種類 %1、ヘッダー %2</translation>
    </message>
    <message>
        <source>Header bytes:</source>
        <translation>ヘッダーのバイト列:</translation>
    </message>
    <message>
        <source>Members:</source>
        <translation>メンバー数:</translation>
    </message>
    <message>
        <source>Total size:</source>
        <translation>合計サイズ:</translation>
    </message>
    <message>
        <source>Largest member:</source>
        <translation>最大のメンバー:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1、%2</translation>
    </message>
    <message>
        <source>Bytes in no member:</source>
        <translation>どのメンバーにも属さないバイト:</translation>
    </message>
    <message>
        <source>%1 of the file&apos;s %2</source>
        <translation>ファイル全体 %2 のうち %1</translation>
    </message>
    <message>
        <source>Modified:</source>
        <translation>更新日時:</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>a member&apos;s name, then what is found in it</comment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>None: every member can be extracted as it stands.</source>
        <translation>なし: すべてのメンバーをこのまま展開できます。</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>failures, warnings</comment>
        <translation>%1、%2</translation>
    </message>
    <message>
        <source>1 failure</source>
        <translation>失敗 1 件</translation>
    </message>
    <message>
        <source>%1 failures</source>
        <translation>失敗 %1 件</translation>
    </message>
    <message>
        <source>1 warning</source>
        <translation>警告 1 件</translation>
    </message>
    <message>
        <source>%1 warnings</source>
        <translation>警告 %1 件</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>ほか %1 件</translation>
    </message>
    <message>
        <source>Findings:</source>
        <translation>検査結果:</translation>
    </message>
</context>
<context>
    <name>browser::RenameDialog</name>
    <message>
        <source>Rename</source>
        <translation>名前の変更</translation>
    </message>
    <message>
        <source>New name for %1:</source>
        <translation>%1 の新しい名前:</translation>
    </message>
    <message>
        <source>New name</source>
        <translation>新しい名前</translation>
    </message>
    <message>
        <source>%1 of %2 bytes before the dot</source>
        <translation>ドットの前は %1 / %2 バイト</translation>
    </message>
</context>
<context>
    <name>browser::SaveFlow</name>
    <message>
        <source>Quillmere browser</source>
        <translation>Quillmere ブラウザー</translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation>未保存の変更</translation>
    </message>
    <message>
        <source>%1 has changes that are not saved.</source>
        <translation>%1 には保存していない変更があります。</translation>
    </message>
    <message>
        <source>Save them before you go on?</source>
        <translation>続ける前に保存しますか?</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>破棄</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save the archive as</source>
        <translation>アーカイブに名前を付けて保存</translation>
    </message>
    <message>
        <source>VCT files (*.vct)</source>
        <translation>VCT ファイル (*.vct)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>%1 を保存しています</translation>
    </message>
    <message>
        <source>Stopped; %1 is as it was.</source>
        <translation>停止しました。%1 は元のままです。</translation>
    </message>
    <message>
        <source>%1 is not saved: member %2 %3 cannot go into it.</source>
        <translation>%1 は保存されていません: メンバー %2 %3 を入れられません。</translation>
    </message>
    <message>
        <source>%1 is not saved.</source>
        <translation>%1 は保存されていません。</translation>
    </message>
    <message>
        <source>Saved 1 member to %1.</source>
        <translation>%1 に 1 個のメンバーを保存しました。</translation>
    </message>
    <message>
        <source>Saved %1 members to %2.</source>
        <translation>%2 に %1 個のメンバーを保存しました。</translation>
    </message>
    <message>
        <source>%1 was changed by another program after it was opened.</source>
        <translation>%1 は開いた後に別のプログラムによって変更されました。</translation>
    </message>
    <message>
        <source>Saving would overwrite what that program wrote. Save your changes under another name, or reload the archive as it is now and lose them.</source>
        <translation>保存するとそのプログラムが書いた内容を上書きします。変更を別の名前で保存するか、今のアーカイブを読み込み直して変更を破棄してください。</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>名前を付けて保存…</translation>
    </message>
    <message>
        <source>Its members&apos; bytes are no longer the ones shown, so the changes cannot be saved. Reload the archive as it is now; the changes are lost.</source>
        <translation>メンバーのデータが表示中のものと違うため、変更を保存できません。今のアーカイブを読み込み直してください。変更は失われます。</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>読み込み直す</translation>
    </message>
    <message>
        <source>1 member cannot go into the archive: its bytes lie outside the archive it comes from.</source>
        <translation>1 個のメンバーをアーカイブに入れられません: データが元のアーカイブの外にあります。</translation>
    </message>
    <message>
        <source>%1 members cannot go into the archive: their bytes lie outside the archive they come from.</source>
        <translation>%1 個のメンバーをアーカイブに入れられません: データが元のアーカイブの外にあります。</translation>
    </message>
    <message>
        <source>Save without them?</source>
        <translation>それらを除いて保存しますか?</translation>
    </message>
    <message>
        <source>Leave Them Out</source>
        <translation>除いて保存</translation>
    </message>
</context>
<context>
    <name>browser::ShowInFolderButton</name>
    <message>
        <source>Show in Folder</source>
        <translation>フォルダーに表示</translation>
    </message>
    <message>
        <source>Quillmere browser</source>
        <translation>Quillmere ブラウザー</translation>
    </message>
    <message>
        <source>%1 cannot be shown.</source>
        <translation>%1 を表示できません。</translation>
    </message>
    <message>
        <source>No file manager answered.</source>
        <translation>ファイルマネージャーが応答しませんでした。</translation>
    </message>
</context>
<context>
    <name>browser::StartPage</name>
    <message>
        <source>Open a VCT archive to see what it holds, or drop one here.</source>
        <translation>VCT アーカイブを開くと中身が見えます。ここにドロップしても開けます。</translation>
    </message>
    <message>
        <source>Open an Archive…</source>
        <translation>アーカイブを開く…</translation>
    </message>
    <message>
        <source>Opened lately:</source>
        <translation>最近開いたもの:</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>%1 を開く</translation>
    </message>
    <message>
        <source>%1   in %2</source>
        <translation>%1   (%2)</translation>
    </message>
    <message>
        <source>Choose a VCT archive to browse</source>
        <translation>閲覧する VCT アーカイブを選びます</translation>
    </message>
</context>
<context>
    <name>browser::ThumbnailView</name>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>詳細(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Thumbnails</source>
        <translation>サムネイル(&amp;T)</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>サムネイル</translation>
    </message>
    <message>
        <source>The archive&apos;s members as small pictures, one beside the other</source>
        <translation>アーカイブのメンバーを小さな画像で並べて表示します</translation>
    </message>
</context>
</TS>
