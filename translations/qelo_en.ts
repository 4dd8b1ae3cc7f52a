<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>AudioDecoder</name>
    <message>
        <source>無法讀取音訊：%1</source>
        <translation>Cannot read the audio: %1</translation>
    </message>
    <message>
        <source>這個檔案沒有音軌。</source>
        <translation>This file has no audio track.</translation>
    </message>
    <message>
        <source>取樣率 %1 Hz 不是可讀的音訊。</source>
        <translation>A sample rate of %1 Hz is not readable audio.</translation>
    </message>
    <message numerus="yes">
        <source>音訊超過 %n 小時，無法一次讀入。</source>
        <translation>
            <numerusform>The audio is longer than %n hour and cannot be read in one go.</numerusform>
            <numerusform>The audio is longer than %n hours and cannot be read in one go.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CapsuleModel</name>
    <message>
        <source>開啟 QELO</source>
        <translation>Open QELO</translation>
    </message>
    <message>
        <source>設定…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>重設位置</source>
        <translation>Reset position</translation>
    </message>
    <message>
        <source>隱藏懸浮膠囊</source>
        <translation>Hide floating capsule</translation>
    </message>
    <message>
        <source>點擊完成，按 Esc 取消</source>
        <translation>Click to finish, Esc to cancel</translation>
    </message>
    <message>
        <source>點擊開始聽寫，可拖動位置。右鍵查看更多選項。</source>
        <translation>Click to start dictating; drag to move. Right-click for more options.</translation>
    </message>
</context>
<context>
    <name>CapsuleView</name>
    <message>
        <source>轉換中</source>
        <translation>Converting</translation>
    </message>
    <message>
        <source>點擊錄音</source>
        <translation>Click to record</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
</context>
<context>
    <name>DictationTexts</name>
    <message>
        <source>已複製 · 按 Ctrl+V 貼上</source>
        <translation>Copied · Ctrl+V to paste</translation>
    </message>
    <message>
        <source>未能放上剪貼簿</source>
        <translation>Not on the clipboard</translation>
    </message>
    <message>
        <source>這個工作階段不能自動輸入</source>
        <translation>Cannot type in this session</translation>
    </message>
</context>
<context>
    <name>FilesView</name>
    <message>
        <source>影片或錄音</source>
        <translation>Videos or recordings</translation>
    </message>
    <message>
        <source>選擇檔案</source>
        <translation>Choose file</translation>
    </message>
</context>
<context>
    <name>HistoryView</name>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>Hotkey</name>
    <message>
        <source>右 Alt</source>
        <translation>Right Alt</translation>
    </message>
    <message>
        <source>左 Alt</source>
        <translation>Left Alt</translation>
    </message>
    <message>
        <source>右 Super</source>
        <translation>Right Super</translation>
    </message>
    <message>
        <source>右 Ctrl</source>
        <translation>Right Ctrl</translation>
    </message>
    <message>
        <source>左 Ctrl</source>
        <translation>Left Ctrl</translation>
    </message>
    <message>
        <source>右 Shift</source>
        <translation>Right Shift</translation>
    </message>
</context>
<context>
    <name>JobRow</name>
    <message>
        <source>讀取音訊</source>
        <translation>Reading audio</translation>
    </message>
    <message>
        <source>轉錄中</source>
        <translation>Transcribing</translation>
    </message>
    <message>
        <source>分辨說話者</source>
        <translation>Identify speakers</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>等候中</source>
        <translation>Waiting</translation>
    </message>
</context>
<context>
    <name>LLMCatalog</name>
    <message>
        <source>舊版本</source>
        <translation>Older version</translation>
    </message>
    <message>
        <source>翻譯及書面語最準，需要 16 GB 記憶體</source>
        <translation>Most accurate for translation and written Chinese; needs 16 GB of memory</translation>
    </message>
    <message>
        <source>較輕巧，適合 8–16 GB 記憶體</source>
        <translation>Lighter, suits 8–16 GB of memory</translation>
    </message>
</context>
<context>
    <name>LLMError</name>
    <message>
        <source>沒有可用的本地語言模型。請在設定的「模型」頁下載本地模型。</source>
        <translation>No local language model is available. Download one on the Models page of Settings.</translation>
    </message>
    <message>
        <source>語言模型沒有回應。</source>
        <translation>The language model did not respond.</translation>
    </message>
</context>
<context>
    <name>LLMService</name>
    <message>
        <source>這部電腦沒有系統內建的裝置端語言模型，請改用本地模型。</source>
        <translation>This computer has no built-in on-device language model; use a local model instead.</translation>
    </message>
</context>
<context>
    <name>LlamaModel</name>
    <message>
        <source>語言模型執行失敗：%1</source>
        <translation>The language model failed: %1</translation>
    </message>
    <message>
        <source>無法載入語言模型：%1</source>
        <translation>Cannot load the language model: %1</translation>
    </message>
</context>
<context>
    <name>LocalModelProvider</name>
    <message>
        <source>不是有效的模型庫名稱：%1</source>
        <translation>Not a valid model repository name: %1</translation>
    </message>
    <message>
        <source>目錄中沒有這個模型：%1</source>
        <translation>This model is not in the catalog: %1</translation>
    </message>
    <message>
        <source>無法連線到模型庫。</source>
        <translation>Cannot connect to the model repository.</translation>
    </message>
    <message>
        <source>找不到模型檔案：%1</source>
        <translation>Model file not found: %1</translation>
    </message>
    <message>
        <source>本機模型已關閉：%1</source>
        <translation>The local model has shut down: %1</translation>
    </message>
</context>
<context>
    <name>LocalSpeechEngine</name>
    <message>
        <source>檔案不存在。</source>
        <translation>The file does not exist.</translation>
    </message>
    <message>
        <source>這個引擎不支援 Whisper 模型，請改用 Whisper 引擎。</source>
        <translation>This engine does not support Whisper models; use the Whisper engine instead.</translation>
    </message>
</context>
<context>
    <name>MainSection</name>
    <message>
        <source>錄音</source>
        <translation>Recordings</translation>
    </message>
    <message>
        <source>轉錄檔案</source>
        <translation>Transcribe files</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>會議</source>
        <translation>Meetings</translation>
    </message>
    <message>
        <source>紀錄</source>
        <translation>History</translation>
    </message>
    <message>
        <source>詞彙</source>
        <translation>Vocabulary</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>MicRecorder</name>
    <message>
        <source>找不到可用的麥克風。</source>
        <translation>No usable microphone found.</translation>
    </message>
    <message>
        <source>無法轉換麥克風的音訊格式。</source>
        <translation>Cannot convert the microphone&apos;s audio format.</translation>
    </message>
    <message>
        <source>無法開啟麥克風。</source>
        <translation>The microphone could not be opened.</translation>
    </message>
    <message>
        <source>無法讀取麥克風的聲音。</source>
        <translation>The microphone could not be read.</translation>
    </message>
    <message>
        <source>麥克風已無法使用。</source>
        <translation>The microphone is no longer available.</translation>
    </message>
    <message>
        <source>麥克風發生錯誤。</source>
        <translation>The microphone failed.</translation>
    </message>
</context>
<context>
    <name>ParakeetRecognizer</name>
    <message>
        <source>無法載入語音模型：%1</source>
        <translation>Cannot load the speech model: %1</translation>
    </message>
    <message>
        <source>找不到 tokens.txt。</source>
        <translation>tokens.txt not found.</translation>
    </message>
    <message>
        <source>tokens.txt 格式不正確。</source>
        <translation>tokens.txt is not in the right format.</translation>
    </message>
    <message>
        <source>找不到模型檔。</source>
        <translation>Model file not found.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>純文字</source>
        <translation>Plain text</translation>
    </message>
</context>
<context>
    <name>Qwen3AsrRecognizer</name>
    <message>
        <source>無法載入語音模型：%1</source>
        <translation>Cannot load the speech model: %1</translation>
    </message>
    <message>
        <source>找不到模型檔。</source>
        <translation>Model file not found.</translation>
    </message>
    <message>
        <source>語言模型檔無法讀取：%1</source>
        <translation>Cannot read the language model file: %1</translation>
    </message>
    <message>
        <source>音訊投影檔無法讀取：%1</source>
        <translation>Cannot read the audio projector file: %1</translation>
    </message>
    <message>
        <source>無法處理這段音訊。</source>
        <translation>Cannot process this audio.</translation>
    </message>
    <message>
        <source>記憶體不足，無法辨識。</source>
        <translation>Not enough memory to recognise speech.</translation>
    </message>
</context>
<context>
    <name>RecordButton</name>
    <message>
        <source>完成錄音</source>
        <translation>Finish recording</translation>
    </message>
    <message>
        <source>開始錄音</source>
        <translation>Start recording</translation>
    </message>
</context>
<context>
    <name>RecorderPanel</name>
    <message>
        <source>再按一下完成</source>
        <translation>Click again to finish</translation>
    </message>
    <message>
        <source>處理錄音中</source>
        <translation>Processing recording</translation>
    </message>
    <message>
        <source>錄製電腦聲音需要 PulseAudio 或 PipeWire 的輸出監聽來源</source>
        <translation>Recording the computer&apos;s sound needs a PulseAudio or PipeWire output monitor source</translation>
    </message>
    <message>
        <source>請先在設定下載語音模型</source>
        <translation>Download a speech model in Settings first</translation>
    </message>
    <message>
        <source>同時翻譯成%1</source>
        <translation>Also translate into %1</translation>
    </message>
</context>
<context>
    <name>RuleRow</name>
    <message>
        <source>（刪除）</source>
        <translation>(Delete)</translation>
    </message>
</context>
<context>
    <name>SettingsEnums</name>
    <message>
        <source>自動偵測</source>
        <translation>Detect automatically</translation>
    </message>
    <message>
        <source>廣東話</source>
        <translation>Cantonese</translation>
    </message>
    <message>
        <source>普通話</source>
        <translation>Mandarin</translation>
    </message>
    <message>
        <source>英文</source>
        <translation>English</translation>
    </message>
    <message>
        <source>日文</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>韓文</source>
        <translation>Korean</translation>
    </message>
    <message>
        <source>繁體中文</source>
        <translation>Traditional Chinese</translation>
    </message>
    <message>
        <source>簡體中文</source>
        <translation>Simplified Chinese</translation>
    </message>
    <message>
        <source>法文</source>
        <translation>French</translation>
    </message>
    <message>
        <source>德文</source>
        <translation>German</translation>
    </message>
    <message>
        <source>西班牙文</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>合成器短音</source>
        <translation>Synth blip</translation>
    </message>
    <message>
        <source>類比掃頻</source>
        <translation>Analogue sweep</translation>
    </message>
    <message>
        <source>木琴</source>
        <translation>Xylophone</translation>
    </message>
    <message>
        <source>玻璃鐘</source>
        <translation>Glass bell</translation>
    </message>
    <message>
        <source>8-bit</source>
        <translation>8-bit</translation>
    </message>
    <message>
        <source>輕觸</source>
        <translation>Tap</translation>
    </message>
    <message>
        <source>系統內建</source>
        <translation>System sound</translation>
    </message>
    <message>
        <source>不播放</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>SpeechModelCatalog</name>
    <message>
        <source>最準確，尤其廣東話及中英夾雜</source>
        <translation>Most accurate, especially for Cantonese and mixed Chinese and English</translation>
    </message>
    <message>
        <source>較輕巧，適合 8–16 GB 記憶體</source>
        <translation>Lighter, suits 8–16 GB of memory</translation>
    </message>
    <message>
        <source>Parakeet 日語</source>
        <translation>Parakeet Japanese</translation>
    </message>
    <message>
        <source>日語專用，說話語言是日文時自動使用</source>
        <translation>Japanese only; used automatically when the spoken language is Japanese</translation>
    </message>
    <message>
        <source>較省電，適合英文及普通話</source>
        <translation>Uses less power; suits English and Mandarin</translation>
    </message>
</context>
<context>
    <name>StartupFailure</name>
    <message>
        <source>無法開啟 QELO 的資料庫，QELO 無法啟動。

%1</source>
        <translation>QELO cannot start: its database cannot be opened.

%1</translation>
    </message>
    <message>
        <source>QELO 的資料庫已損毀，無法開啟。要把它改名為「%1」保留在「%2」，改用新的空白資料庫嗎？損毀的資料庫不會被刪除。</source>
        <translation>The QELO database is damaged and cannot be opened. Keep it as “%1” in “%2” and start with a new, empty database? The damaged database is not deleted.</translation>
    </message>
    <message>
        <source>QELO 的資料庫位置上的檔案不是 QELO 能讀取的資料庫。要把它改名為「%1」保留在「%2」，改用新的空白資料庫嗎？這個檔案不會被刪除。</source>
        <translation>The file where QELO keeps its database is not a database QELO can read. Keep it as “%1” in “%2” and start with a new, empty database? The file is not deleted.</translation>
    </message>
    <message>
        <source>QELO 的資料庫無法讀取</source>
        <translation>The QELO database cannot be read</translation>
    </message>
    <message>
        <source>結束</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>改用新的資料庫</source>
        <translation>Use a new database</translation>
    </message>
    <message>
        <source>QELO 已經在執行，但沒有回應。請先結束正在執行的 QELO，再重新開啟。</source>
        <translation>QELO is already running but does not respond. Quit the running QELO, then open it again.</translation>
    </message>
    <message>
        <source>QELO 無法啟動：%1</source>
        <translation>QELO cannot start: %1</translation>
    </message>
</context>
<context>
    <name>StoreAlerts</name>
    <message>
        <source>QELO 的資料庫已損毀，有些紀錄無法讀取。</source>
        <translation>The QELO database is damaged, and some records cannot be read. </translation>
    </message>
    <message>
        <source>資料庫無法複製，請先自行備份「%1」。</source>
        <translation>The database could not be copied; back up “%1” yourself first. </translation>
    </message>
    <message>
        <source>損毀時的資料庫已複製到「%1」。</source>
        <translation>The database as it was when the damage was found has been copied to “%1”. </translation>
    </message>
    <message>
        <source>你可以改用新的資料庫：QELO 會重新開啟，損毀的資料庫會改名保留在原來的資料夾。</source>
        <translation>You can start a new database: QELO opens again, and the damaged database is kept under another name in its folder.</translation>
    </message>
    <message>
        <source>QELO 無法儲存剛才的變更。%1
尚未儲存的變更會保留，QELO 會再試著儲存。</source>
        <translation>QELO could not save your latest changes. %1
The unsaved changes are kept, and QELO will try to save them again.</translation>
    </message>
    <message numerus="yes">
        <source>上次結束 QELO 時有 %n 項變更無法儲存，現在已經存入資料庫。</source>
        <translation>
            <numerusform>One change that could not be saved when QELO last quit has now been saved.</numerusform>
            <numerusform>%n changes that could not be saved when QELO last quit have now been saved.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StoreError</name>
    <message>
        <source>QELO 的資料庫已損毀，有些紀錄無法讀寫。請依照 QELO 的提示改用新的資料庫；損毀的資料庫會保留下來。</source>
        <translation>The QELO database is damaged, and some records cannot be read or saved. Follow QELO&apos;s prompt to start a new database; the damaged one is kept.</translation>
    </message>
    <message>
        <source>QELO 資料庫位置上的檔案不是 QELO 的資料庫。請重新開啟 QELO，依照提示把它移開並改用新的資料庫。</source>
        <translation>The file where QELO keeps its database is not a QELO database. Open QELO again and follow its prompt to move the file aside and start a new database.</translation>
    </message>
    <message>
        <source>QELO 的資料庫是由較新版本的 QELO 寫入的，這個版本無法讀取。請安裝最新版本的 QELO。</source>
        <translation>The QELO database was written by a newer version of QELO, which this version cannot read. Install the latest version of QELO.</translation>
    </message>
    <message>
        <source>另一個程式正在使用 QELO 的資料庫。請稍候再試一次；若一直如此，請結束其他正在執行的 QELO。</source>
        <translation>Another program is using the QELO database. Try again in a moment; if this goes on, quit any other QELO that is running.</translation>
    </message>
    <message>
        <source>磁碟已滿，QELO 無法儲存。請清出一些空間後再試一次。</source>
        <translation>The disk is full, so QELO cannot save. Free some space, then try again.</translation>
    </message>
    <message>
        <source>QELO 的資料夾無法寫入，QELO 無法儲存。請確認資料夾所在的磁碟可以寫入後再試一次。</source>
        <translation>QELO&apos;s folder cannot be written, so QELO cannot save. Make sure the disk holding the folder can be written, then try again.</translation>
    </message>
    <message>
        <source>讀寫 QELO 的資料庫時磁碟發生錯誤。請確認磁碟仍連接著且運作正常後再試一次。</source>
        <translation>The disk failed while QELO read or wrote its database. Make sure the disk is still connected and working, then try again.</translation>
    </message>
    <message>
        <source>QELO 的資料庫發生錯誤。請再試一次；若一直如此，請重新開啟 QELO。</source>
        <translation>Something went wrong with the QELO database. Try again; if this goes on, open QELO again.</translation>
    </message>
</context>
<context>
    <name>SubtitleEditor</name>
    <message>
        <source>%1 句</source>
        <translation>%1 lines</translation>
    </message>
    <message>
        <source>沒有字幕包含「%1」</source>
        <translation>No subtitle contains “%1”</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitle</translation>
    </message>
    <message>
        <source>譯文</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>翻譯中 %1%</source>
        <translation>Translating %1%</translation>
    </message>
    <message>
        <source>每秒 %1 字，觀眾可能來不及看。可以延長時間或刪減文字。</source>
        <translation>%1 characters a second may be too fast to read. Lengthen the time or shorten the text.</translation>
    </message>
    <message>
        <source>超過每行 %1 字。可以分割或刪減。</source>
        <translation>Longer than %1 characters a line. Split or shorten it.</translation>
    </message>
    <message>
        <source>讀取字幕檔 %1%</source>
        <translation>Reading subtitle file %1%</translation>
    </message>
    <message>
        <source>太快</source>
        <translation>Too fast</translation>
    </message>
    <message>
        <source>太長</source>
        <translation>Too long</translation>
    </message>
    <message>
        <source>譯文：</source>
        <translation>Translation: </translation>
    </message>
    <message>
        <source>雙語</source>
        <translation>Bilingual</translation>
    </message>
    <message>
        <source>匯入字幕檔…</source>
        <translation>Import subtitle file…</translation>
    </message>
    <message>
        <source>字幕檔</source>
        <translation>Subtitle files</translation>
    </message>
    <message>
        <source>匯出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>出現問題</source>
        <translation>Something went wrong</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>重新轉錄</source>
        <translation>Transcribe again</translation>
    </message>
    <message>
        <source>重新轉錄會取代目前所有字幕，包括你的修改。</source>
        <translation>Transcribing again replaces all the current subtitles, including your changes.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SubtitleImport</name>
    <message>
        <source>「%1」不是 UTF-8 文字，無法讀取字幕。請先把它另存為 UTF-8 再匯入。</source>
        <translation>“%1” is not UTF-8 text, so its subtitles cannot be read. Save it as UTF-8 first, then import it again.</translation>
    </message>
    <message>
        <source>「%1」沒有可讀取的字幕。</source>
        <translation>“%1” has no subtitles that can be read.</translation>
    </message>
    <message numerus="yes">
        <source>「%1」有 %n 段字幕無法讀取，已略過。</source>
        <translation>
            <numerusform>%n subtitle in “%1” could not be read and was left out.</numerusform>
            <numerusform>%n subtitles in “%1” could not be read and were left out.</numerusform>
        </translation>
    </message>
    <message>
        <source>無法讀取「%1」。</source>
        <translation>“%1” could not be read.</translation>
    </message>
</context>
<context>
    <name>SummaryTemplate</name>
    <message>
        <source>會議記錄</source>
        <translation>Meeting minutes</translation>
    </message>
    <message>
        <source>根據以下會議逐字稿，撰寫會議記錄。使用 Markdown，包含以下部分：
## 摘要
三至五句概括會議目的及結果。
## 重點
以項目符號列出討論重點。
## 決議
以項目符號列出已達成的決定；沒有則寫「沒有」。
## 待辦事項
以「- [ ] 事項（負責人，期限）」格式列出；負責人或期限不明時寫「未定」。
只根據逐字稿內容，不要杜撰。</source>
        <translation>Based on the meeting transcript below, write the meeting minutes in Markdown with these sections:
## Summary
Three to five sentences on the meeting&apos;s purpose and outcome.
## Key points
The points discussed, as bullets.
## Decisions
The decisions made, as bullets; write &quot;None&quot; if there were none.
## Action items
As &quot;- [ ] Item (owner, due date)&quot;; write &quot;TBD&quot; where the owner or date is unclear.
Use only what the transcript says; do not make anything up.</translation>
    </message>
    <message>
        <source>簡短重點</source>
        <translation>Key points</translation>
    </message>
    <message>
        <source>用不多於五個項目符號，列出以下內容最重要的重點。每點一句。只根據內容，不要杜撰。</source>
        <translation>List the most important points of the text below in at most five bullets, one sentence each. Use only what the text says; do not make anything up.</translation>
    </message>
    <message>
        <source>訪問整理</source>
        <translation>Interview notes</translation>
    </message>
    <message>
        <source>以下是一段訪問的逐字稿。使用 Markdown 整理：
## 受訪者背景
## 主要觀點
以項目符號列出，每點附一句代表性的原話（引號標示）。
## 值得跟進的問題
只根據逐字稿內容，不要杜撰。</source>
        <translation>Below is the transcript of an interview. Organise it in Markdown:
## About the interviewee
## Main points
As bullets, each with one representative quote (in quotation marks).
## Questions worth following up
Use only what the transcript says; do not make anything up.</translation>
    </message>
</context>
<context>
    <name>SystemAudioTap</name>
    <message>
        <source>無法擷取系統聲音（%1）。請確認系統的音效伺服器（PulseAudio 或 PipeWire）正在執行。</source>
        <translation>Cannot capture the system sound (%1). Make sure the sound server (PulseAudio or PipeWire) is running.</translation>
    </message>
    <message>
        <source>無法建立音訊裝置（%1）。</source>
        <translation>Cannot create the audio device (%1).</translation>
    </message>
    <message>
        <source>無法開始錄製系統聲音（%1）。</source>
        <translation>Cannot start recording the system sound (%1).</translation>
    </message>
    <message>
        <source>無法讀取系統聲音的格式。</source>
        <translation>Cannot read the system sound&apos;s format.</translation>
    </message>
</context>
<context>
    <name>TextProcessor</name>
    <message>
        <source>改寫為書面語</source>
        <translation>Rewriting as written Chinese</translation>
    </message>
    <message>
        <source>翻譯中</source>
        <translation>Translating</translation>
    </message>
</context>
<context>
    <name>Transcript</name>
    <message>
        <source>說話者 %1</source>
        <translation>Speaker %1</translation>
    </message>
</context>
<context>
    <name>TranscriptExporter</name>
    <message>
        <source>逐字稿</source>
        <translation>Transcript</translation>
    </message>
</context>
<context>
    <name>TranscriptKind</name>
    <message>
        <source>聽寫</source>
        <translation>Dictation</translation>
    </message>
    <message>
        <source>錄音</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>檔案</source>
        <translation>File</translation>
    </message>
    <message>
        <source>會議</source>
        <translation>Meeting</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitle</translation>
    </message>
</context>
<context>
    <name>TranscriptListRow</name>
    <message>
        <source>刪除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>刪除「%1」？</source>
        <translation>Delete “%1”?</translation>
    </message>
</context>
<context>
    <name>TranscriptionError</name>
    <message>
        <source>尚未下載語音模型。請在設定的「模型」頁下載。</source>
        <translation>No speech model downloaded yet. Download one on the Models page of Settings.</translation>
    </message>
    <message>
        <source>語音模型仍在載入，請稍候。</source>
        <translation>The speech model is still loading; please wait.</translation>
    </message>
    <message>
        <source>錄音太短。</source>
        <translation>The recording is too short.</translation>
    </message>
    <message>
        <source>沒有收到聲音，請檢查麥克風。</source>
        <translation>No sound was received; check the microphone.</translation>
    </message>
</context>
<context>
    <name>WhisperEngine</name>
    <message>
        <source>找不到語音模型檔案：%1</source>
        <translation>Speech model file not found: %1</translation>
    </message>
    <message>
        <source>無法載入語音模型，檔案可能已損壞：%1</source>
        <translation>Cannot load the speech model; the file may be damaged: %1</translation>
    </message>
    <message>
        <source>語音辨識失敗。</source>
        <translation>Speech recognition failed.</translation>
    </message>
</context>
<context>
    <name>WhisperModelManager</name>
    <message>
        <source>未知的語音模型：%1</source>
        <translation>Unknown speech model: %1</translation>
    </message>
</context>
<context>
    <name>qelo::app::SetAside</name>
    <message>
        <source>QELO 的設定檔有部分無法讀取，能讀取的設定已保留；原本的檔案已原樣保存到「%1」。</source>
        <translation>Part of QELO&apos;s settings file cannot be read; the settings that could be read are kept, and the file as it was is saved at “%1”.</translation>
    </message>
</context>
<context>
    <name>qelo::audio::SampleFileWriter</name>
    <message>
        <source>磁碟已滿</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>錄音資料夾已無法寫入</source>
        <translation>the recordings folder can no longer be written to</translation>
    </message>
    <message>
        <source>存放錄音的磁碟已無法存取</source>
        <translation>the drive that holds the recordings can no longer be reached</translation>
    </message>
    <message>
        <source>錄音檔已達檔案大小的上限</source>
        <translation>the recording reached the largest file size allowed</translation>
    </message>
    <message>
        <source>錄音檔無法寫入</source>
        <translation>the recording could not be written</translation>
    </message>
</context>
<context>
    <name>qelo::design::AlertDialog</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>qelo::design::BusyDots</name>
    <message>
        <source>處理中</source>
        <translation>Processing</translation>
    </message>
</context>
<context>
    <name>qelo::design::NumberStepper</name>
    <message>
        <source>減少</source>
        <translation>Decrease</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Increase</translation>
    </message>
</context>
<context>
    <name>qelo::design::QelSwitch</name>
    <message>
        <source>開</source>
        <translation>On</translation>
    </message>
    <message>
        <source>關</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>qelo::design::SearchField</name>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>qelo::dictation::DictationController</name>
    <message>
        <source>載入模型中…</source>
        <translation>Loading model…</translation>
    </message>
</context>
<context>
    <name>qelo::dictation::HotkeyRecorder</name>
    <message>
        <source>按下快捷鍵…</source>
        <translation>Press a shortcut…</translation>
    </message>
</context>
<context>
    <name>qelo::hub::HubDownload</name>
    <message>
        <source>模型儲存庫名稱無效：%1</source>
        <translation>Invalid model repository name: %1</translation>
    </message>
    <message>
        <source>模型伺服器回應過慢，已停止下載</source>
        <translation>The model server responded too slowly; the download was stopped</translation>
    </message>
    <message>
        <source>模型伺服器回應錯誤（HTTP %1）</source>
        <translation>The model server returned an error (HTTP %1)</translation>
    </message>
    <message>
        <source>無法連線至模型伺服器：%1</source>
        <translation>Cannot connect to the model server: %1</translation>
    </message>
    <message>
        <source>模型伺服器的回應過大</source>
        <translation>The model server&apos;s response is too large</translation>
    </message>
    <message>
        <source>模型伺服器的回應無法辨識</source>
        <translation>The model server&apos;s response could not be understood</translation>
    </message>
    <message>
        <source>模型清單含有不安全的檔案名稱：%1</source>
        <translation>The model list contains an unsafe file name: %1</translation>
    </message>
    <message>
        <source>模型儲存庫中找不到檔案：%1</source>
        <translation>File not found in the model repository: %1</translation>
    </message>
    <message>
        <source>無法寫入模型資料夾：%1</source>
        <translation>Cannot write to the models folder: %1</translation>
    </message>
    <message>
        <source>下載的檔案大小不符：%1</source>
        <translation>The downloaded file has the wrong size: %1</translation>
    </message>
    <message>
        <source>下載的檔案不完整：%1</source>
        <translation>The downloaded file is incomplete: %1</translation>
    </message>
    <message>
        <source>下載的檔案校驗失敗：%1</source>
        <translation>The downloaded file failed its checksum: %1</translation>
    </message>
</context>
<context>
    <name>qelo::hub::ModelDownloads</name>
    <message>
        <source>不是有效的模型名稱：%1</source>
        <translation>Not a valid model name: %1</translation>
    </message>
    <message>
        <source>下載失敗：%1</source>
        <translation>Download failed: %1</translation>
    </message>
</context>
<context>
    <name>qelo::jobs::MeetingRecorder</name>
    <message>
        <source>麥克風已中斷</source>
        <translation>the microphone was disconnected</translation>
    </message>
    <message numerus="yes">
        <source>已復原上次中斷的 %n 段錄音，並送去轉錄。</source>
        <translation>
            <numerusform>Recovered %n recording that was interrupted last time and sent it for transcription.</numerusform>
            <numerusform>Recovered %n recordings that were interrupted last time and sent them for transcription.</numerusform>
        </translation>
    </message>
    <message>
        <source>錄音因%1而停止。已錄下的部分留在錄音資料夾，下次開啟 QELO 時會復原並轉錄。</source>
        <translation>Recording stopped because %1. What was recorded is kept in the recordings folder; QELO recovers and transcribes it the next time it starts.</translation>
    </message>
    <message>
        <source>沒有收到電腦聲音，只轉錄麥克風的錄音。</source>
        <translation>No computer sound was received; only the microphone recording was transcribed.</translation>
    </message>
    <message>
        <source>錄音因%1而停止，已錄下的部分已保存並送去轉錄。</source>
        <translation>Recording stopped because %1. What was recorded has been saved and sent for transcription.</translation>
    </message>
    <message>
        <source>無法開啟資料庫。</source>
        <translation>Cannot open the database.</translation>
    </message>
</context>
<context>
    <name>qelo::jobs::RecordingMixdown</name>
    <message>
        <source>無法寫入錄音檔案 %1：%2</source>
        <translation>Cannot write the recording file %1: %2</translation>
    </message>
    <message>
        <source>找不到麥克風的錄音檔案。</source>
        <translation>The microphone recording file was not found.</translation>
    </message>
</context>
<context>
    <name>qelo::jobs::RecordingRecovery</name>
    <message>
        <source>上次未完成的錄音「%1」無法讀取或修復，沒有加入列表；檔案已原樣移到「%2」。</source>
        <translation>The unfinished recording “%1” from an earlier session cannot be read or repaired, so it was not added to the list; the file has been moved, unchanged, to “%2”.</translation>
    </message>
    <message>
        <source>上次未完成的錄音「%1」無法讀取或修復，也無法移開（%2），仍在原處。</source>
        <translation>The unfinished recording “%1” from an earlier session cannot be read or repaired, and cannot be moved aside (%2); it is still where it was.</translation>
    </message>
</context>
<context>
    <name>qelo::jobs::TranscriptionJob</name>
    <message>
        <source>讀取音訊</source>
        <translation>Reading audio</translation>
    </message>
    <message>
        <source>轉錄中</source>
        <translation>Transcribing</translation>
    </message>
    <message>
        <source>分辨說話者</source>
        <translation>Identify speakers</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>等候中</source>
        <translation>Waiting</translation>
    </message>
</context>
<context>
    <name>qelo::jobs::TranscriptionQueue</name>
    <message>
        <source>匯入的字幕已無法讀取，請再匯入一次字幕檔。</source>
        <translation>The imported subtitles can no longer be read. Import the subtitle file again.</translation>
    </message>
    <message>
        <source>QELO 無法讀取一個等候轉錄的字幕專案所匯入的字幕；原本的檔案已原樣移到「%1」。</source>
        <translation>QELO cannot read the imported subtitles of a subtitle project waiting to be transcribed; the file has been moved, unchanged, to “%1”.</translation>
    </message>
    <message>
        <source>QELO 無法開啟等候轉錄的工作清單，清單裏的工作沒有放回佇列；原本的檔案已原樣移到「%1」。</source>
        <translation>QELO cannot open its list of jobs waiting to be transcribed, so they were not put back in the queue; the file has been moved, unchanged, to “%1”.</translation>
    </message>
    <message>
        <source>QELO 無法讀取等候轉錄的工作清單，清單裏的工作沒有放回佇列；原本的檔案已原樣移到「%1」。</source>
        <translation>QELO cannot read its list of jobs waiting to be transcribed, so they were not put back in the queue; the file has been moved, unchanged, to “%1”.</translation>
    </message>
    <message>
        <source>QELO 無法讀取等候轉錄的工作清單「%1」，也無法把它移開：%2</source>
        <translation>QELO cannot read its list of jobs waiting to be transcribed, “%1”, and cannot move it aside: %2</translation>
    </message>
    <message numerus="yes">
        <source>等候轉錄的工作清單有 %n 項無法讀取，其餘的工作已放回佇列；原本的檔案已原樣保存到「%1」。</source>
        <translation>
            <numerusform>One job in the list of jobs waiting to be transcribed cannot be read; the others are back in the queue, and the file as it was is kept at “%1”.</numerusform>
            <numerusform>%n jobs in the list of jobs waiting to be transcribed cannot be read; the others are back in the queue, and the file as it was is kept at “%1”.</numerusform>
        </translation>
    </message>
    <message>
        <source>找不到「%1」：檔案可能已移走或刪除，或所在的磁碟已經拔除。</source>
        <translation>Cannot find “%1”: the file may have been moved or deleted, or its drive unplugged.</translation>
    </message>
    <message>
        <source>「%1」不完整：只讀得到 %2 的音訊，檔案本應有 %3。已轉錄讀得到的部分。</source>
        <translation>“%1” is incomplete: only %2 of audio could be read of the %3 the file should hold. What could be read was transcribed.</translation>
    </message>
    <message>
        <source>整理文字</source>
        <translation>Tidying text</translation>
    </message>
    <message>
        <source>翻譯中</source>
        <translation>Translating</translation>
    </message>
    <message>
        <source>翻譯中 </source>
        <translation>Translating </translation>
    </message>
    <message>
        <source>儲存中…</source>
        <translation>Saving…</translation>
    </message>
    <message>
        <source>無法開啟資料庫。</source>
        <translation>Cannot open the database.</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
</context>
<context>
    <name>qelo::platform::ShortcutPortal</name>
    <message>
        <source>聽寫</source>
        <translation>Dictation</translation>
    </message>
</context>
<context>
    <name>qelo::program::AppDelegate</name>
    <message>
        <source>QELO 狀態</source>
        <translation>QELO status</translation>
    </message>
    <message>
        <source>檢查更新…</source>
        <translation>Check for updates…</translation>
    </message>
    <message>
        <source>出現問題</source>
        <translation>Something went wrong</translation>
    </message>
    <message>
        <source>稍後再說</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>改用新的資料庫</source>
        <translation>Use a new database</translation>
    </message>
</context>
<context>
    <name>qelo::program::SingleInstance</name>
    <message>
        <source>無法建立鎖定檔「%1」。</source>
        <translation>The lock file “%1” cannot be created.</translation>
    </message>
    <message>
        <source>無法在「%1」接聽其他啟動的要求：%2</source>
        <translation>Cannot listen for other launches at “%1”: %2</translation>
    </message>
</context>
<context>
    <name>qelo::program::TrayIcon</name>
    <message>
        <source>開啟 QELO</source>
        <translation>Open QELO</translation>
    </message>
    <message>
        <source>設定…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>結束 QELO</source>
        <translation>Quit QELO</translation>
    </message>
</context>
<context>
    <name>qelo::services::AppServices</name>
    <message>
        <source>快捷鍵 %1 無法使用，可能已被其他程式佔用。請在設定中換一個快捷鍵。</source>
        <translation>The shortcut %1 cannot be used; another program may have taken it. Choose another shortcut in Settings.</translation>
    </message>
    <message>
        <source>錄音 </source>
        <translation>Recording </translation>
    </message>
    <message>
        <source>會議 </source>
        <translation>Meeting </translation>
    </message>
</context>
<context>
    <name>qelo::services::Permissions</name>
    <message>
        <source>找不到可用的麥克風。請接上麥克風，並在系統的音效設定中確認它沒有被停用。</source>
        <translation>No usable microphone found. Connect a microphone and make sure it is not disabled in the desktop&apos;s sound settings.</translation>
    </message>
    <message>
        <source>在 X11 工作階段中，程式經 X 伺服器偵測快捷鍵並輸入文字；在 Wayland 工作階段中，則經桌面的全域快捷鍵及遠端桌面服務。</source>
        <translation>In an X11 session the program watches the hotkey and types the text through the X server; in a Wayland session it uses the desktop&apos;s global shortcuts and remote desktop services.</translation>
    </message>
    <message>
        <source>快捷鍵：經 X 伺服器偵測</source>
        <translation>Hotkey: watched through the X server</translation>
    </message>
    <message>
        <source>快捷鍵：由桌面的全域快捷鍵服務提供</source>
        <translation>Hotkey: provided by the desktop&apos;s global shortcuts service</translation>
    </message>
    <message>
        <source>快捷鍵：桌面尚未為聽寫指定按鍵</source>
        <translation>Hotkey: the desktop has not assigned a key to dictation yet</translation>
    </message>
    <message>
        <source>快捷鍵：只能用指令 %1</source>
        <translation>Hotkey: only through the command %1</translation>
    </message>
    <message>
        <source>輸入文字：經 X 伺服器輸入到正在使用的視窗</source>
        <translation>Typing: into the window in use, through the X server</translation>
    </message>
    <message>
        <source>輸入文字：經桌面的遠端桌面服務輸入</source>
        <translation>Typing: through the desktop&apos;s remote desktop service</translation>
    </message>
    <message>
        <source>輸入文字：只複製到剪貼簿，請按 Ctrl+V 貼上</source>
        <translation>Typing: copied to the clipboard only; press Ctrl+V to paste</translation>
    </message>
    <message>
        <source>這個桌面沒有提供全域快捷鍵服務，或你拒絕了它。請在桌面的鍵盤快捷鍵設定中，把指令 %1 設為一個快捷鍵。</source>
        <translation>This desktop offers no global shortcuts service, or you declined it. In the desktop&apos;s keyboard shortcut settings, bind the command %1 to a key.</translation>
    </message>
    <message>
        <source>請確認 X 伺服器有 XInput2 及 XTEST 擴充功能，並在聽寫設定中換一個沒有被佔用的快捷鍵。</source>
        <translation>Check that the X server has the XInput2 and XTEST extensions, and choose a hotkey in the Dictation settings that no other program holds.</translation>
    </message>
    <message>
        <source>桌面接受了聽寫快捷鍵，但還沒有為它指定按鍵，所以按任何鍵都不會開始聽寫。按「再檢查」會打開桌面的快捷鍵對話框，在那裡為聽寫指定一個按鍵。</source>
        <translation>The desktop accepted the dictation shortcut but has not assigned a key to it yet, so no key starts a dictation. &quot;Check Again&quot; opens the desktop&apos;s shortcut dialog, where you can assign a key to dictation.</translation>
    </message>
    <message>
        <source>這個桌面沒有允許程式輸入文字：文字會複製到剪貼簿。若桌面提供遠端桌面服務（GNOME、KDE Plasma），按「再檢查」會再次詢問；也可以改用 X11（Xorg）工作階段。</source>
        <translation>This desktop does not let the program type: the text is copied to the clipboard. Where the desktop has a remote desktop service (GNOME, KDE Plasma), &quot;Check Again&quot; asks once more; an X11 (Xorg) session also works.</translation>
    </message>
    <message>
        <source>文字會複製到剪貼簿。自動輸入需要一個有 XTEST 擴充功能的 X11 工作階段。</source>
        <translation>The text is copied to the clipboard. Typing it for you needs an X11 session with the XTEST extension.</translation>
    </message>
    <message>
        <source>無法設定快捷鍵。</source>
        <translation>Cannot set the shortcut.</translation>
    </message>
</context>
<context>
    <name>qelo::services::Updates</name>
    <message>
        <source>更新資訊的格式無法辨認。</source>
        <translation>The update information could not be read.</translation>
    </message>
    <message>
        <source>無法比較版本 %1 與 %2。</source>
        <translation>Versions %1 and %2 cannot be compared.</translation>
    </message>
    <message>
        <source>無法連線到更新伺服器（%1）。</source>
        <translation>Could not reach the update server (%1).</translation>
    </message>
</context>
<context>
    <name>qelo::speech::DiarizationEngine</name>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>說話者辨識失敗：%1</source>
        <translation>Speaker identification failed: %1</translation>
    </message>
    <message>
        <source>找不到說話者辨識模型「%1」，請重新下載。</source>
        <translation>Speaker identification model “%1” not found; download it again.</translation>
    </message>
    <message>
        <source>無法載入說話者辨識模型「%1」：%2</source>
        <translation>Cannot load the speaker identification model “%1”: %2</translation>
    </message>
    <message>
        <source>這不是說話者分段模型</source>
        <translation>This is not a speaker segmentation model</translation>
    </message>
    <message>
        <source>這不是說話者特徵模型</source>
        <translation>This is not a speaker embedding model</translation>
    </message>
    <message>
        <source>說話者分段模型的輸出大小不符</source>
        <translation>The speaker segmentation model&apos;s output has the wrong size</translation>
    </message>
    <message>
        <source>說話者特徵模型沒有輸出</source>
        <translation>The speaker embedding model gave no output</translation>
    </message>
    <message>
        <source>說話者特徵模型的輸出大小不符</source>
        <translation>The speaker embedding model&apos;s output has the wrong size</translation>
    </message>
</context>
<context>
    <name>qelo::speech::SpeakerDiarizer</name>
    <message>
        <source>無法下載說話者辨識模型：%1</source>
        <translation>Cannot download the speaker identification model: %1</translation>
    </message>
</context>
<context>
    <name>qelo::ui::DocumentTextView</name>
    <message>
        <source>從這裡播放</source>
        <translation>Play from here</translation>
    </message>
</context>
<context>
    <name>qelo::ui::ErrorAlert</name>
    <message>
        <source>出現問題</source>
        <translation>Something went wrong</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>qelo::ui::FilesView</name>
    <message>
        <source>選擇或加入一個檔案</source>
        <translation>Choose or add a file</translation>
    </message>
    <message>
        <source>轉錄檔案</source>
        <translation>Transcribe files</translation>
    </message>
    <message>
        <source>拖入影片或錄音，或</source>
        <translation>Drop a video or recording here, or</translation>
    </message>
    <message>
        <source>選擇檔案</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>分辨說話者</source>
        <translation>Identify speakers</translation>
    </message>
</context>
<context>
    <name>qelo::ui::HistoryView</name>
    <message>
        <source>選擇一項紀錄</source>
        <translation>Choose an item from History</translation>
    </message>
    <message>
        <source>紀錄</source>
        <translation>History</translation>
    </message>
    <message>
        <source>搜尋</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>找不到相符的紀錄</source>
        <translation>No matching items</translation>
    </message>
    <message>
        <source>清除篩選</source>
        <translation>Clear filter</translation>
    </message>
    <message>
        <source>還沒有紀錄</source>
        <translation>No history yet</translation>
    </message>
</context>
<context>
    <name>qelo::ui::JobRow</name>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>qelo::ui::PlayerBar</name>
    <message>
        <source>播放／暫停（空白鍵）</source>
        <translation>Play/pause (Space)</translation>
    </message>
    <message>
        <source>播放速度</source>
        <translation>Playback speed</translation>
    </message>
</context>
<context>
    <name>qelo::ui::RecordButton</name>
    <message>
        <source>開始錄音</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>完成錄音</source>
        <translation>Finish recording</translation>
    </message>
</context>
<context>
    <name>qelo::ui::RecorderPanel</name>
    <message>
        <source>會議名稱（可選）</source>
        <translation>Meeting name (optional)</translation>
    </message>
    <message>
        <source>系統聲音</source>
        <translation>System sound</translation>
    </message>
    <message>
        <source>同時錄製電腦聲音（線上會議）</source>
        <translation>Also record the computer&apos;s sound (online meetings)</translation>
    </message>
    <message>
        <source>分辨說話者</source>
        <translation>Identify speakers</translation>
    </message>
</context>
<context>
    <name>qelo::ui::RecordingsView</name>
    <message>
        <source>會議錄音中…停止後，文字會在這裡出現</source>
        <translation>Recording the meeting… The text appears here when you stop.</translation>
    </message>
    <message>
        <source>錄音中…停止後，文字會在這裡出現</source>
        <translation>Recording… The text appears here when you stop.</translation>
    </message>
    <message>
        <source>錄製或選擇一個會議</source>
        <translation>Record or choose a meeting</translation>
    </message>
    <message>
        <source>按下錄音，開始說話</source>
        <translation>Press Record and start speaking</translation>
    </message>
    <message>
        <source>會議</source>
        <translation>Meetings</translation>
    </message>
    <message>
        <source>錄音</source>
        <translation>Recordings</translation>
    </message>
</context>
<context>
    <name>qelo::ui::RuleRow</name>
    <message>
        <source>區分大小寫</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>刪除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>qelo::ui::Sidebar</name>
    <message>
        <source>載入模型中</source>
        <translation>Loading model</translation>
    </message>
    <message>
        <source>下載語音模型</source>
        <translation>Download speech model</translation>
    </message>
</context>
<context>
    <name>qelo::ui::SidebarItem</name>
    <message>
        <source>已選取</source>
        <translation>Selected</translation>
    </message>
</context>
<context>
    <name>qelo::ui::SpeakerNameAlert</name>
    <message>
        <source>說話者名稱</source>
        <translation>Speaker name</translation>
    </message>
    <message>
        <source>名稱</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>儲存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>qelo::ui::SummarySheet</name>
    <message>
        <source>生成摘要</source>
        <translation>Summarise</translation>
    </message>
    <message>
        <source>範本可在設定的「摘要範本」頁新增或修改。</source>
        <translation>Add or change templates on the Summary Templates page of Settings.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>生成</source>
        <translation>Generate</translation>
    </message>
</context>
<context>
    <name>qelo::ui::SummaryTab</name>
    <message>
        <source>生成摘要</source>
        <translation>Summarise</translation>
    </message>
    <message>
        <source>修改摘要</source>
        <translation>Edit summary</translation>
    </message>
    <message>
        <source>重新生成</source>
        <translation>Regenerate</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>未有摘要</source>
        <translation>No summary yet</translation>
    </message>
</context>
<context>
    <name>qelo::ui::TranscriptDetailView</name>
    <message>
        <source>生成摘要中</source>
        <translation>Summarising</translation>
    </message>
    <message>
        <source>重新轉錄</source>
        <translation>Transcribe again</translation>
    </message>
    <message>
        <source>複製</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>編輯字幕</source>
        <translation>Edit Subtitles</translation>
    </message>
    <message>
        <source>製作字幕</source>
        <translation>Make Subtitles</translation>
    </message>
    <message>
        <source>匯出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>譯文</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>顯示原始辨識</source>
        <translation>Show raw recognition</translation>
    </message>
    <message>
        <source>隱藏原始辨識</source>
        <translation>Hide raw recognition</translation>
    </message>
    <message>
        <source>逐字稿</source>
        <translation>Transcript</translation>
    </message>
    <message>
        <source>摘要</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>轉錄中…</source>
        <translation>Transcribing…</translation>
    </message>
    <message>
        <source>沒有辨識到文字</source>
        <translation>No text was recognised</translation>
    </message>
    <message>
        <source>轉錄沒有完成，可以重新轉錄。</source>
        <translation>The transcription did not finish. You can transcribe it again.</translation>
    </message>
    <message>
        <source>已匯出</source>
        <translation>Exported</translation>
    </message>
</context>
<context>
    <name>qelo::ui::TranscriptList</name>
    <message>
        <source>複製文字</source>
        <translation>Copy text</translation>
    </message>
    <message>
        <source>刪除…</source>
        <translation>Delete…</translation>
    </message>
</context>
<context>
    <name>qelo::ui::TranscriptListModel</name>
    <message>
        <source>無法讀取這筆紀錄</source>
        <translation>This record cannot be read</translation>
    </message>
    <message>
        <source>資料庫的這個部分已損毀。</source>
        <translation>This part of the database is damaged.</translation>
    </message>
</context>
<context>
    <name>qelo::ui::VocabularyView</name>
    <message>
        <source>詞彙</source>
        <translation>Vocabulary</translation>
    </message>
    <message>
        <source>專有名詞</source>
        <translation>Proper nouns</translation>
    </message>
    <message>
        <source>例如：黃大仙、ThinkPad X1、Kubernetes</source>
        <translation>For example: Wong Tai Sin, ThinkPad X1, Kubernetes</translation>
    </message>
    <message>
        <source>加入</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>還沒有專有名詞。加入的人名、地名和術語，聽寫時會優先認出。</source>
        <translation>No terms yet. Names, places and jargon you add are recognised first when you dictate.</translation>
    </message>
    <message>
        <source>替換規則</source>
        <translation>Replacement rules</translation>
    </message>
    <message>
        <source>找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>換成</source>
        <translation>Replace with</translation>
    </message>
    <message>
        <source>還沒有替換規則。規則會把聽寫出來的字詞換成你想要的寫法。</source>
        <translation>No replacement rules yet. A rule turns a dictated word into the spelling you want.</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::AboutSettings</name>
    <message>
        <source>關於</source>
        <translation>About</translation>
    </message>
    <message>
        <source>在這部電腦上把語音轉成文字。</source>
        <translation>Speech to text, on this computer.</translation>
    </message>
    <message>
        <source>授權條款全文</source>
        <translation>Full licence text</translation>
    </message>
    <message>
        <source>私隱政策</source>
        <translation>Privacy policy</translation>
    </message>
    <message>
        <source>使用條款</source>
        <translation>Terms of use</translation>
    </message>
    <message>
        <source>自動檢查更新</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>檢查更新…</source>
        <translation>Check for updates…</translation>
    </message>
    <message>
        <source>軟體更新</source>
        <translation>Software update</translation>
    </message>
    <message>
        <source>第三方軟體</source>
        <translation>Third-party software</translation>
    </message>
    <message>
        <source>© %1 QELO 開發者</source>
        <translation>© %1 the QELO developers</translation>
    </message>
    <message>
        <source>Qwen3、Qwen3-ASR — Alibaba Cloud Qwen（Apache 2.0）</source>
        <translation>Qwen3, Qwen3-ASR — Alibaba Cloud Qwen (Apache 2.0)</translation>
    </message>
    <message>
        <source>whisper.cpp、llama.cpp、ggml — ggml authors（MIT）</source>
        <translation>whisper.cpp, llama.cpp, ggml — ggml authors (MIT)</translation>
    </message>
    <message>
        <source>Whisper — OpenAI（MIT）</source>
        <translation>Whisper — OpenAI (MIT)</translation>
    </message>
    <message>
        <source>Parakeet TDT-CTC 0.6B ja — NVIDIA（CC BY 4.0）</source>
        <translation>Parakeet TDT-CTC 0.6B ja — NVIDIA (CC BY 4.0)</translation>
    </message>
    <message>
        <source>pyannote segmentation 3.0 — pyannote（MIT）</source>
        <translation>pyannote segmentation 3.0 — pyannote (MIT)</translation>
    </message>
    <message>
        <source>3D-Speaker CAM++ — Alibaba DAMO Academy（Apache 2.0）</source>
        <translation>3D-Speaker CAM++ — Alibaba DAMO Academy (Apache 2.0)</translation>
    </message>
    <message>
        <source>ONNX Runtime — Microsoft（MIT）</source>
        <translation>ONNX Runtime — Microsoft (MIT)</translation>
    </message>
    <message>
        <source>FFTW — Matteo Frigo、Steven G. Johnson（GPL 2.0 或更新版本）</source>
        <translation>FFTW — Matteo Frigo, Steven G. Johnson (GPL 2.0 or later)</translation>
    </message>
    <message>
        <source>OpenCC（Apache 2.0）</source>
        <translation>OpenCC (Apache 2.0)</translation>
    </message>
    <message>
        <source>CLD2 — Google（Apache 2.0）</source>
        <translation>CLD2 — Google (Apache 2.0)</translation>
    </message>
    <message>
        <source>FFmpeg（%1）</source>
        <translation>FFmpeg (%1)</translation>
    </message>
    <message>
        <source>libsndfile — Erik de Castro Lopo（LGPL 2.1 或更新版本）</source>
        <translation>libsndfile — Erik de Castro Lopo (LGPL 2.1 or later)</translation>
    </message>
    <message>
        <source>PulseAudio 用戶端程式庫（LGPL 2.1 或更新版本）</source>
        <translation>PulseAudio client library (LGPL 2.1 or later)</translation>
    </message>
    <message>
        <source>Qt — The Qt Company（LGPL 3.0）</source>
        <translation>Qt — The Qt Company (LGPL 3.0)</translation>
    </message>
    <message>
        <source>SQLite — D. Richard Hipp（公有領域）</source>
        <translation>SQLite — D. Richard Hipp (public domain)</translation>
    </message>
    <message>
        <source>FreeType — The FreeType Project（FreeType License）</source>
        <translation>FreeType — The FreeType Project (FreeType License)</translation>
    </message>
    <message>
        <source>Xlib、XInput、XTest — X.Org Foundation（MIT）</source>
        <translation>Xlib, XInput, XTest — X.Org Foundation (MIT)</translation>
    </message>
    <message>
        <source>Wayland 用戶端程式庫（MIT）</source>
        <translation>Wayland client library (MIT)</translation>
    </message>
    <message>
        <source>libglvnd（MIT）</source>
        <translation>libglvnd (MIT)</translation>
    </message>
    <message>
        <source>GNU C 程式庫（LGPL 2.1 或更新版本）</source>
        <translation>GNU C Library (LGPL 2.1 or later)</translation>
    </message>
    <message>
        <source>GCC 執行期程式庫 — Free Software Foundation（GPL 3.0，附 GCC 執行期例外）</source>
        <translation>GCC runtime libraries — Free Software Foundation (GPL 3.0 with the GCC Runtime Library Exception)</translation>
    </message>
    <message>
        <source>Lucide（ISC）</source>
        <translation>Lucide (ISC)</translation>
    </message>
    <message>
        <source>Barlow — Jeremy Tribby（SIL OFL 1.1）</source>
        <translation>Barlow — Jeremy Tribby (SIL OFL 1.1)</translation>
    </message>
    <message>
        <source>QELO 以 GNU GPL 3.0 或更新版本授權發佈。</source>
        <translation>QELO is released under the GNU GPL 3.0 or later.</translation>
    </message>
    <message>
        <source>未經版本控制建置</source>
        <translation>built outside version control</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::DictationSettings</name>
    <message>
        <source>桌面的快捷鍵</source>
        <translation>Desktop shortcut</translation>
    </message>
    <message>
        <source>在桌面中更改…</source>
        <translation>Change in desktop…</translation>
    </message>
    <message>
        <source>聽寫</source>
        <translation>Dictation</translation>
    </message>
    <message>
        <source>快捷鍵</source>
        <translation>Shortcut</translation>
    </message>
    <message>
        <source>可以只用一個鍵，例如右 Alt。</source>
        <translation>A single key works too, such as Right Alt.</translation>
    </message>
    <message>
        <source>這個快捷鍵已被其他程式佔用，請換一個。</source>
        <translation>Another program is using this shortcut. Please choose another one.</translation>
    </message>
    <message>
        <source>按一下或按住</source>
        <translation>Press or hold</translation>
    </message>
    <message>
        <source>按住說話</source>
        <translation>Hold to talk</translation>
    </message>
    <message>
        <source>按一下開始／結束</source>
        <translation>Press to start / stop</translation>
    </message>
    <message>
        <source>觸發方式</source>
        <translation>Activation</translation>
    </message>
    <message>
        <source>直接輸入到游標位置</source>
        <translation>Type at the cursor</translation>
    </message>
    <message>
        <source>只複製到剪貼簿</source>
        <translation>Copy to clipboard only</translation>
    </message>
    <message>
        <source>輸出方式</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>輸入後還原剪貼簿</source>
        <translation>Restore clipboard after typing</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>自動標點</source>
        <translation>Automatic punctuation</translation>
    </message>
    <message>
        <source>口述標點</source>
        <translation>Spoken punctuation</translation>
    </message>
    <message>
        <source>說「逗號」「句號」「問號」「換行」等會輸入符號。</source>
        <translation>Saying “comma”, “full stop”, “question mark”, “new line” and so on types the symbol.</translation>
    </message>
    <message>
        <source>潤飾文字</source>
        <translation>Polish text</translation>
    </message>
    <message>
        <source>輸入譯文</source>
        <translation>Type the translation</translation>
    </message>
    <message>
        <source>錄音時按 Esc 可取消。</source>
        <translation>Press Esc while recording to cancel.</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::GeneralSettings</name>
    <message>
        <source>一般</source>
        <translation>General</translation>
    </message>
    <message>
        <source>跟隨系統</source>
        <translation>Follow system</translation>
    </message>
    <message>
        <source>重新開啟</source>
        <translation>Relaunch</translation>
    </message>
    <message>
        <source>介面語言</source>
        <translation>Interface language</translation>
    </message>
    <message>
        <source>淺色</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>深色</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>外觀</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>麥克風</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>重設位置</source>
        <translation>Reset position</translation>
    </message>
    <message>
        <source>常駐</source>
        <translation>Always</translation>
    </message>
    <message>
        <source>錄音時顯示</source>
        <translation>While recording</translation>
    </message>
    <message>
        <source>不顯示</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>懸浮膠囊</source>
        <translation>Floating capsule</translation>
    </message>
    <message>
        <source>硬件模組</source>
        <translation>Hardware module</translation>
    </message>
    <message>
        <source>LED 膠囊</source>
        <translation>LED capsule</translation>
    </message>
    <message>
        <source>極簡圓點</source>
        <translation>Minimal dot</translation>
    </message>
    <message>
        <source>步進音序器</source>
        <translation>Step sequencer</translation>
    </message>
    <message>
        <source>膠囊樣式</source>
        <translation>Capsule style</translation>
    </message>
    <message>
        <source>試聽</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>提示音</source>
        <translation>Sounds</translation>
    </message>
    <message>
        <source>保存聽寫紀錄</source>
        <translation>Keep dictation history</translation>
    </message>
    <message>
        <source>登入時開啟 QELO</source>
        <translation>Open QELO at login</translation>
    </message>
    <message>
        <source>系統預設</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>重新開啟 QELO 後生效。</source>
        <translation>Takes effect after QELO relaunches.</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::MenuBarView</name>
    <message>
        <source>聽寫</source>
        <translation>Dictation</translation>
    </message>
    <message>
        <source>錄音及檔案</source>
        <translation>Recordings and files</translation>
    </message>
    <message>
        <source>最近</source>
        <translation>Recent</translation>
    </message>
    <message>
        <source>開啟 QELO</source>
        <translation>Open QELO</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>結束</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>未有模型</source>
        <translation>No model</translation>
    </message>
    <message>
        <source>模型載入失敗</source>
        <translation>Model failed to load</translation>
    </message>
    <message>
        <source>準備就緒</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>快捷鍵或輸入未就緒</source>
        <translation>Hotkey or typing not ready</translation>
    </message>
    <message>
        <source>載入模型</source>
        <translation>Load model</translation>
    </message>
    <message>
        <source>停止錄音</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>處理錄音中</source>
        <translation>Processing recording</translation>
    </message>
    <message>
        <source>錄音</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>轉錄檔案</source>
        <translation>Transcribe file</translation>
    </message>
    <message>
        <source>錄製會議</source>
        <translation>Record meeting</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::ModelSettings</name>
    <message>
        <source>使用中</source>
        <translation>In use</translation>
    </message>
    <message>
        <source>刪除「%1」？</source>
        <translation>Delete “%1”?</translation>
    </message>
    <message>
        <source>模型檔案會從這部電腦移除，之後可以再下載。</source>
        <translation>The model&apos;s files are removed from this computer. You can download it again later.</translation>
    </message>
    <message>
        <source>刪除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>模型</source>
        <translation>Models</translation>
    </message>
    <message>
        <source>在檔案管理員中顯示</source>
        <translation>Show in file manager</translation>
    </message>
    <message>
        <source>語音辨識</source>
        <translation>Speech recognition</translation>
    </message>
    <message>
        <source>語言模型</source>
        <translation>Language models</translation>
    </message>
    <message>
        <source>說話者分辨</source>
        <translation>Speaker identification</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>刪除模型</source>
        <translation>Delete model</translation>
    </message>
    <message>
        <source>建議</source>
        <translation>Recommended</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>下載</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>自動使用</source>
        <translation>Used automatically</translation>
    </message>
    <message>
        <source>載入中</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>未載入</source>
        <translation>Not loaded</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>已下載</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>分辨錄音中不同的說話者</source>
        <translation>Tells the speakers in a recording apart</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::OnboardingView</name>
    <message>
        <source>歡迎</source>
        <translation>Welcome</translation>
    </message>
    <message>
        <source>權限</source>
        <translation>Permissions</translation>
    </message>
    <message>
        <source>模型</source>
        <translation>Models</translation>
    </message>
    <message>
        <source>試用</source>
        <translation>Try it</translation>
    </message>
    <message>
        <source>歡迎使用 QELO</source>
        <translation>Welcome to QELO</translation>
    </message>
    <message>
        <source>上一步</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>稍後再下載</source>
        <translation>Download later</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>繼續</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>在這部電腦上
把語音轉成文字</source>
        <translation>Speech to text,
on this computer</translation>
    </message>
    <message>
        <source>在任何程式按一下快捷鍵就能聽寫；也可以轉錄影片和錄音、製作字幕，或錄下會議並整理摘要。</source>
        <translation>Press a shortcut to dictate into any program. You can also transcribe videos and recordings, make subtitles, or record meetings and summarise them.</translation>
    </message>
    <message>
        <source>全部在本機處理，不會上傳錄音</source>
        <translation>Everything runs on this computer; recordings are never uploaded</translation>
    </message>
    <message>
        <source>需要兩項權限</source>
        <translation>Two permissions are needed</translation>
    </message>
    <message>
        <source>麥克風</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>錄下你的聲音。</source>
        <translation>Records your voice.</translation>
    </message>
    <message>
        <source>下載語音模型</source>
        <translation>Download speech model</translation>
    </message>
    <message>
        <source>QELO 在本機辨識語音，支援廣東話、普通話、英文、日文及韓文。建議先下載：</source>
        <translation>QELO recognises speech on this computer, in Cantonese, Mandarin, English, Japanese and Korean. Start by downloading:</translation>
    </message>
    <message>
        <source>其他模型可稍後在設定下載。</source>
        <translation>Other models can be downloaded later in Settings.</translation>
    </message>
    <message>
        <source>準備就緒</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>載入中</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>下載</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>或改用其他模型：</source>
        <translation>Or use another model:</translation>
    </message>
    <message>
        <source>按住</source>
        <translation>Hold</translation>
    </message>
    <message>
        <source>說話，放開後文字會出現在下面。</source>
        <translation>and speak; release, and the text appears below.</translation>
    </message>
    <message>
        <source>快捷鍵暫時未能使用：請到設定的「權限」頁查看這個工作階段能做什麼。</source>
        <translation>The hotkey is not available yet: the Permissions page in Settings shows what this session can do.</translation>
    </message>
    <message>
        <source>快捷鍵、語言及其他選項可在系統匣的 QELO 圖示 › 設定中更改。</source>
        <translation>Change the shortcut, languages and other options from the QELO icon in the tray › Settings.</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::PermissionSettings</name>
    <message>
        <source>已允許</source>
        <translation>Allowed</translation>
    </message>
    <message>
        <source>允許</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>權限</source>
        <translation>Permissions</translation>
    </message>
    <message>
        <source>麥克風</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>仍未能使用快捷鍵或自動輸入？</source>
        <translation>Hotkey or typing still not working?</translation>
    </message>
    <message>
        <source>快捷鍵與輸入到其他視窗</source>
        <translation>Hotkey and typing into other windows</translation>
    </message>
    <message>
        <source>再檢查</source>
        <translation>Check again</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::RecentRow</name>
    <message>
        <source>按一下複製</source>
        <translation>Click to copy</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::SettingsDecisions</name>
    <message>
        <source>版本 %1（%2）</source>
        <translation>Version %1 (%2)</translation>
    </message>
    <message>
        <source>桌面尚未為聽寫指定按鍵，按任何鍵都不會開始聽寫。請按「在桌面中更改…」，在桌面的對話框中指定一個按鍵。</source>
        <translation>The desktop has not assigned a key to dictation yet, so no key starts a dictation. Click &quot;Change in Desktop…&quot; and assign a key in the desktop&apos;s dialog.</translation>
    </message>
    <message>
        <source>桌面尚未為聽寫指定按鍵，按任何鍵都不會開始聽寫。請在桌面的鍵盤快捷鍵設定中為 QELO 的「聽寫」指定一個按鍵。</source>
        <translation>The desktop has not assigned a key to dictation yet, so no key starts a dictation. Assign a key to QELO&apos;s Dictation in the desktop&apos;s keyboard shortcut settings.</translation>
    </message>
    <message>
        <source>桌面為聽寫指定的按鍵：%1。上面的快捷鍵只是建議，實際按鍵由桌面決定。</source>
        <translation>The key the desktop assigned to dictation: %1. The hotkey above is only a suggestion; the desktop decides the actual key.</translation>
    </message>
    <message>
        <source>這個桌面沒有提供全域快捷鍵服務。請在桌面的鍵盤快捷鍵設定中，把指令 %1 設為快捷鍵；若桌面能分別綁定按下與放開，用 %2 及 %3 即可按住說話。</source>
        <translation>This desktop offers no global shortcuts service. In the desktop&apos;s keyboard shortcut settings, bind the command %1 to a key; where the desktop can bind press and release separately, %2 and %3 give hold-to-talk.</translation>
    </message>
    <message>
        <source>刪去口頭禪，修正錯字。</source>
        <translation>Removes filler words and fixes typos.</translation>
    </message>
    <message>
        <source>需要先下載語言模型。</source>
        <translation>Download a language model first.</translation>
    </message>
    <message>
        <source>書面語需要先下載語言模型。</source>
        <translation>Written Chinese needs a language model; download one first.</translation>
    </message>
    <message>
        <source>一般</source>
        <translation>General</translation>
    </message>
    <message>
        <source>聽寫</source>
        <translation>Dictation</translation>
    </message>
    <message>
        <source>語言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>模型</source>
        <translation>Models</translation>
    </message>
    <message>
        <source>摘要範本</source>
        <translation>Summary templates</translation>
    </message>
    <message>
        <source>權限</source>
        <translation>Permissions</translation>
    </message>
    <message>
        <source>關於</source>
        <translation>About</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>轉換中…</source>
        <translation>Converting…</translation>
    </message>
    <message>
        <source>開始聽寫</source>
        <translation>Start dictation</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::SettingsView</name>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::TemplateList</name>
    <message>
        <source>新範本</source>
        <translation>New template</translation>
    </message>
    <message>
        <source>根據以下逐字稿，</source>
        <translation>Based on the following transcript, </translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::TemplateSettings</name>
    <message>
        <source>內建</source>
        <translation>Built-in</translation>
    </message>
    <message>
        <source>刪除範本「%1」？</source>
        <translation>Delete the template “%1”?</translation>
    </message>
    <message>
        <source>刪除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>摘要範本</source>
        <translation>Summary templates</translation>
    </message>
    <message>
        <source>新增範本</source>
        <translation>Add template</translation>
    </message>
    <message>
        <source>名稱</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>恢復內建範本</source>
        <translation>Restore built-in templates</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::TextSettings</name>
    <message>
        <source>語言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>說話語言</source>
        <translation>Spoken language</translation>
    </message>
    <message>
        <source>跟隨系統</source>
        <translation>Follow system</translation>
    </message>
    <message>
        <source>繁體（香港）</source>
        <translation>Traditional (Hong Kong)</translation>
    </message>
    <message>
        <source>繁體（台灣）</source>
        <translation>Traditional (Taiwan)</translation>
    </message>
    <message>
        <source>簡體</source>
        <translation>Simplified</translation>
    </message>
    <message>
        <source>中文字形</source>
        <translation>Chinese characters</translation>
    </message>
    <message>
        <source>口語字（佢哋係咁）</source>
        <translation>Spoken Cantonese (佢哋係咁)</translation>
    </message>
    <message>
        <source>書面語（他們是這樣）</source>
        <translation>Written Chinese (他們是這樣)</translation>
    </message>
    <message>
        <source>廣東話</source>
        <translation>Cantonese</translation>
    </message>
    <message>
        <source>翻譯成</source>
        <translation>Translate into</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>雙語字幕</source>
        <translation>Bilingual subtitles</translation>
    </message>
    <message>
        <source>每行字數</source>
        <translation>Characters per line</translation>
    </message>
</context>
<context>
    <name>qelo::ui::settings::UpdateWindow</name>
    <message>
        <source>有新版本的 QELO</source>
        <translation>A new version of QELO is available</translation>
    </message>
    <message>
        <source>QELO %1 已經推出，你現在用的是 %2。</source>
        <translation>QELO %1 is out; you are using %2.</translation>
    </message>
    <message>
        <source>QELO 已是最新版本</source>
        <translation>QELO is up to date</translation>
    </message>
    <message>
        <source>你現在用的 %1 是最新的版本。</source>
        <translation>%1, the version you are using, is the newest.</translation>
    </message>
    <message>
        <source>無法檢查更新</source>
        <translation>Could not check for updates</translation>
    </message>
    <message>
        <source>軟體更新</source>
        <translation>Software update</translation>
    </message>
    <message>
        <source>稍後</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>前往下載</source>
        <translation>Get it</translation>
    </message>
    <message>
        <source>無法開啟瀏覽器。請到以下網址下載：
%1</source>
        <translation>No browser could be opened. Download it from:
%1</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::CueCommandBar</name>
    <message>
        <source>在播放位置加入字幕（Ctrl+I）</source>
        <translation>Add subtitle at playhead (Ctrl+I)</translation>
    </message>
    <message>
        <source>分割（Ctrl+K）</source>
        <translation>Split (Ctrl+K)</translation>
    </message>
    <message>
        <source>與下一句合併（Ctrl+J）</source>
        <translation>Merge with next (Ctrl+J)</translation>
    </message>
    <message>
        <source>刪除（Ctrl+Backspace）</source>
        <translation>Delete (Ctrl+Backspace)</translation>
    </message>
    <message>
        <source>起點</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>終點</source>
        <translation>End</translation>
    </message>
    <message>
        <source>復原（Ctrl+Z）</source>
        <translation>Undo (Ctrl+Z)</translation>
    </message>
    <message>
        <source>重做（Ctrl+Shift+Z）</source>
        <translation>Redo (Ctrl+Shift+Z)</translation>
    </message>
    <message>
        <source>把起點設為播放位置（Ctrl+[）</source>
        <translation>Set start to playhead (Ctrl+[)</translation>
    </message>
    <message>
        <source>把終點設為播放位置（Ctrl+]）</source>
        <translation>Set end to playhead (Ctrl+])</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::CueRowEditor</name>
    <message>
        <source>字幕</source>
        <translation>Subtitle</translation>
    </message>
    <message>
        <source>譯文</source>
        <translation>Translation</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::EditorToolbar</name>
    <message>
        <source>原文</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>譯文</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>雙語</source>
        <translation>Bilingual</translation>
    </message>
    <message>
        <source>翻譯</source>
        <translation>Translate</translation>
    </message>
    <message>
        <source>尋找及取代（Ctrl+F）</source>
        <translation>Find and replace (Ctrl+F)</translation>
    </message>
    <message>
        <source>匯出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>影片上顯示及匯出的字幕</source>
        <translation>Subtitles shown on the video and exported</translation>
    </message>
    <message>
        <source>純文字</source>
        <translation>Plain text</translation>
    </message>
    <message>
        <source>匯入字幕檔…</source>
        <translation>Import subtitle file…</translation>
    </message>
    <message>
        <source>調整全部時間…</source>
        <translation>Shift all times…</translation>
    </message>
    <message>
        <source>移除譯文</source>
        <translation>Remove translation</translation>
    </message>
    <message>
        <source>重新轉錄</source>
        <translation>Transcribe again</translation>
    </message>
    <message>
        <source>調整全部時間</source>
        <translation>Shift all times</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>seconds</translation>
    </message>
    <message>
        <source>正數延後，負數提早。</source>
        <translation>Positive values delay, negative values advance.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>套用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>翻譯字幕</source>
        <translation>Translate Subtitles</translation>
    </message>
    <message>
        <source>翻譯成</source>
        <translation>Translate into</translation>
    </message>
    <message>
        <source>逐句翻譯，由這部電腦上的語言模型完成。</source>
        <translation>Translated line by line by the language model on this computer.</translation>
    </message>
    <message>
        <source>重新翻譯</source>
        <translation>Translate again</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::FindBar</name>
    <message>
        <source>原文</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>譯文</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>全部取代</source>
        <translation>Replace all</translation>
    </message>
    <message>
        <source>尋找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>取代為</source>
        <translation>Replace with</translation>
    </message>
    <message>
        <source>關閉</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::SubtitleEditorState</name>
    <message>
        <source>這個檔案沒有可讀取的字幕。</source>
        <translation>This file has no readable subtitles.</translation>
    </message>
    <message>
        <source>翻譯中</source>
        <translation>Translating</translation>
    </message>
    <message>
        <source>未能翻譯。請在設定的「模型」頁下載語言模型後再試。</source>
        <translation>Could not translate. Download a language model on the Models page of Settings and try again.</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::SubtitleEditorView</name>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>返回字幕列表</source>
        <translation>Back to Subtitles</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>沒有字幕</source>
        <translation>No subtitles</translation>
    </message>
    <message>
        <source>加入字幕</source>
        <translation>Add subtitle</translation>
    </message>
    <message>
        <source>匯入字幕檔…</source>
        <translation>Import subtitle file…</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::SubtitleProjectCard</name>
    <message>
        <source>在檔案管理員中顯示原檔</source>
        <translation>Show original in file manager</translation>
    </message>
    <message>
        <source>刪除…</source>
        <translation>Delete…</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::SubtitleTimeline</name>
    <message>
        <source>縮小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::SubtitlesView</name>
    <message>
        <source>影片、音訊及字幕檔</source>
        <translation>Video, audio and subtitle files</translation>
    </message>
    <message>
        <source>刪除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>拖入影片，或</source>
        <translation>Drop a video here, or</translation>
    </message>
    <message>
        <source>選擇檔案</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>已有字幕檔可以一併拖入</source>
        <translation>Drop an existing subtitle file along with it</translation>
    </message>
    <message>
        <source>不翻譯</source>
        <translation>No translation</translation>
    </message>
    <message>
        <source>請先在設定下載語音模型</source>
        <translation>Download a speech model in Settings first</translation>
    </message>
    <message>
        <source>說話語言</source>
        <translation>Spoken language</translation>
    </message>
    <message>
        <source>翻譯成</source>
        <translation>Translate into</translation>
    </message>
    <message>
        <source>正在讀取字幕檔…</source>
        <translation>Reading subtitle file…</translation>
    </message>
</context>
<context>
    <name>qelo::ui::subtitles::TimeField</name>
    <message>
        <source>修改時間</source>
        <translation>Change time</translation>
    </message>
</context>
</TS>
