<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>ByteCounter</name>
    <message>
        <source>Title</source>
        <translation>標題</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>安裝位置</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>訊息</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>簡訊</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4)</source>
        <translation>%1：%2 / %3 位元組（%4）</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), 1 byte will be cut</source>
        <translation>%1：%2 / %3 位元組（%4），將截去 1 個位元組</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), %5 bytes will be cut</source>
        <translation>%1：%2 / %3 位元組（%4），將截去 %5 個位元組</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), 1 byte will be cut: the last character will be cut in half</source>
        <translation>%1：%2 / %3 位元組（%4），將截去 1 個位元組：最後一個字元將被截掉一半</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), %5 bytes will be cut: the last character will be cut in half</source>
        <translation>%1：%2 / %3 位元組（%4），將截去 %5 個位元組：最後一個字元將被截掉一半</translation>
    </message>
    <message>
        <source>%1: 1 character not in %2: %3</source>
        <translation>%1：有 1 個字元不在 %2 中：%3</translation>
    </message>
    <message>
        <source>%1: %2 characters not in %3: %4</source>
        <translation>%1：有 %2 個字元不在 %3 中：%4</translation>
    </message>
</context>
<context>
    <name>CodePage</name>
    <message>
        <source>Simplified Chinese</source>
        <translation>簡體中文</translation>
    </message>
    <message>
        <source>Traditional Chinese</source>
        <translation>繁體中文</translation>
    </message>
    <message>
        <source>Central European</source>
        <translation>中歐語言</translation>
    </message>
    <message>
        <source>Cyrillic</source>
        <translation>西里爾文</translation>
    </message>
    <message>
        <source>Western European</source>
        <translation>西歐語言</translation>
    </message>
    <message>
        <source>Greek</source>
        <translation>希臘文</translation>
    </message>
    <message>
        <source>Turkish</source>
        <translation>土耳其文</translation>
    </message>
    <message>
        <source>Hebrew</source>
        <translation>希伯來文</translation>
    </message>
    <message>
        <source>Arabic</source>
        <translation>阿拉伯文</translation>
    </message>
    <message>
        <source>Baltic</source>
        <translation>波羅的海語言</translation>
    </message>
    <message>
        <source>Vietnamese</source>
        <translation>越南文</translation>
    </message>
    <message>
        <source>Thai</source>
        <translation>泰文</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>日文</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>韓文</translation>
    </message>
</context>
<context>
    <name>TrafficLogFile</name>
    <message>
        <source>cannot open log file &apos;%1&apos;: %2</source>
        <translation>無法開啟記錄檔「%1」：%2</translation>
    </message>
    <message>
        <source>cannot write log file &apos;%1&apos;: %2</source>
        <translation>無法寫入記錄檔「%1」：%2</translation>
    </message>
</context>
<context>
    <name>lanvor::DesktopIconFileDialog</name>
    <message>
        <source>Icon files (*.ico)</source>
        <translation>圖示檔 (*.ico)</translation>
    </message>
    <message>
        <source>Icons and pictures (*.ico *.png *.bmp *.gif *.jpg *.jpeg *.svg);;Icon files (*.ico);;Pictures (*.png *.bmp *.gif *.jpg *.jpeg *.svg);;All files (*)</source>
        <translation>圖示與圖片 (*.ico *.png *.bmp *.gif *.jpg *.jpeg *.svg);;圖示檔 (*.ico);;圖片 (*.png *.bmp *.gif *.jpg *.jpeg *.svg);;所有檔案 (*)</translation>
    </message>
</context>
<context>
    <name>lanvor::DisplayView</name>
    <message>
        <source>not set yet</source>
        <translation>尚未設定</translation>
    </message>
    <message>
        <source>0, no title</source>
        <translation>0，無標題</translation>
    </message>
    <message>
        <source>1, text title</source>
        <translation>1，文字標題</translation>
    </message>
    <message>
        <source>2, icon and text title</source>
        <translation>2，圖示與文字標題</translation>
    </message>
    <message>
        <source>%1, no mode selected at the sender</source>
        <translation>%1，傳送端未選擇模式</translation>
    </message>
    <message>
        <source>No reader has been sent a line yet.
Connect the utility to this simulator and press a command button.</source>
        <translation>尚未有讀卡機收到任何命令列。
請把本工具連接到這個模擬器，然後按一個命令按鈕。</translation>
    </message>
    <message>
        <source>Reader %1 — title mode %2</source>
        <translation>讀卡機 %1 — 標題模式 %2</translation>
    </message>
    <message>
        <source>Reader %1 on %2 — title mode %3</source>
        <translation>讀卡機 %1（監聽 %2）— 標題模式 %3</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>標題</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>安裝位置</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>訊息</translation>
    </message>
    <message>
        <source>Short message</source>
        <translation>簡訊</translation>
    </message>
    <message>
        <source>(no title shown)</source>
        <translation>（不顯示標題）</translation>
    </message>
    <message>
        <source>(no title mode received)</source>
        <translation>（尚未收到標題模式）</translation>
    </message>
</context>
<context>
    <name>lanvor::DoorPick</name>
    <message>
        <source>mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>title</source>
        <translation>標題</translation>
    </message>
    <message>
        <source>install</source>
        <translation>安裝位置</translation>
    </message>
    <message>
        <source>message</source>
        <translation>訊息</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
    <message>
        <source>%1 from the file</source>
        <translation>%1 取自檔案</translation>
    </message>
    <message>
        <source>%1 as last sent</source>
        <translation>%1 為上次傳送的內容</translation>
    </message>
    <message>
        <source>%1 emptied</source>
        <translation>%1 已清空</translation>
    </message>
    <message>
        <source>mode kept</source>
        <translation>模式不變</translation>
    </message>
    <message>
        <source>%1 in the fields: %2</source>
        <translation>%1 已填入欄位：%2</translation>
    </message>
</context>
<context>
    <name>lanvor::ErrorExplanation</name>
    <message>
        <source>the connection was refused</source>
        <translation>連線被拒絕</translation>
    </message>
    <message>
        <source>the controller did not answer</source>
        <translation>控制器沒有回應</translation>
    </message>
    <message>
        <source>the host cannot be reached</source>
        <translation>無法連到該主機</translation>
    </message>
    <message>
        <source>the network cannot be reached</source>
        <translation>無法連到該網路</translation>
    </message>
    <message>
        <source>the host is down</source>
        <translation>該主機已停止運作</translation>
    </message>
    <message>
        <source>the network is down</source>
        <translation>網路已中斷</translation>
    </message>
    <message>
        <source>the controller closed or reset the connection</source>
        <translation>控制器關閉或重設了連線</translation>
    </message>
    <message>
        <source>the connection was aborted on this computer</source>
        <translation>本機中止了連線</translation>
    </message>
    <message>
        <source>this computer refused access to the network</source>
        <translation>本機拒絕存取網路</translation>
    </message>
    <message>
        <source>the address cannot be used from this computer</source>
        <translation>本機無法使用這個位址</translation>
    </message>
    <message>
        <source>this computer ran out of network buffers</source>
        <translation>本機的網路緩衝區已用盡</translation>
    </message>
    <message>
        <source>no such host is known</source>
        <translation>找不到這個主機名稱</translation>
    </message>
    <message>
        <source>the name service did not answer</source>
        <translation>名稱解析服務沒有回應</translation>
    </message>
    <message>
        <source>error %1</source>
        <translation>錯誤 %1</translation>
    </message>
    <message>
        <source>Type the controller&apos;s address or host name into Remote Host.</source>
        <translation>請在「連線位址」中輸入控制器的位址或主機名稱。</translation>
    </message>
    <message>
        <source>The port &quot;%1&quot; is not a number: type the controller&apos;s port, such as 5001.</source>
        <translation>通訊阜「%1」不是數字：請輸入控制器的通訊阜，例如 5001。</translation>
    </message>
    <message>
        <source>Could not find %1: %2.</source>
        <translation>找不到 %1：%2。</translation>
    </message>
    <message>
        <source>The connection to %1 was lost: %2.</source>
        <translation>與 %1 的連線中斷了：%2。</translation>
    </message>
    <message>
        <source>Could not connect to %1: %2.</source>
        <translation>無法連線到 %1：%2。</translation>
    </message>
</context>
<context>
    <name>lanvor::IconChoice</name>
    <message>
        <source>&quot;%1&quot; is neither a whole one-bit icon file nor a picture.</source>
        <translation>「%1」既不是完整的單色圖示檔，也不是圖片。</translation>
    </message>
    <message>
        <source>Cannot read the picture &quot;%1&quot;: %2</source>
        <translation>無法讀取圖片「%1」：%2</translation>
    </message>
</context>
<context>
    <name>lanvor::IconUploadCancel</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Icon upload cancelled after segment %1 of %2</source>
        <translation>圖示上傳已取消：已送出第 %1 段，共 %2 段</translation>
    </message>
</context>
<context>
    <name>lanvor::PictureDialog</name>
    <message>
        <source>Title Icon from a Picture</source>
        <translation>由圖片製作標題圖示</translation>
    </message>
    <message>
        <source>%1, %2 x %3 pixels</source>
        <translation>%1，%2 × %3 像素</translation>
    </message>
    <message>
        <source>&amp;Threshold:</source>
        <translation>臨界值(&amp;T):</translation>
    </message>
    <message>
        <source>&amp;Dither</source>
        <translation>混色(&amp;D)</translation>
    </message>
    <message>
        <source>In&amp;vert</source>
        <translation>反相(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Upload</source>
        <translation>上傳(&amp;U)</translation>
    </message>
    <message>
        <source>Save as &amp;icon...</source>
        <translation>另存為圖示檔(&amp;I)...</translation>
    </message>
    <message>
        <source>Saved as %1</source>
        <translation>已另存為 %1</translation>
    </message>
    <message>
        <source>Cannot write the icon file &quot;%1&quot;: %2</source>
        <translation>無法寫入圖示檔「%1」：%2</translation>
    </message>
    <message>
        <source>The icon is blank: try Invert or another threshold</source>
        <translation>圖示是空白的：請試試反相或換一個臨界值</translation>
    </message>
</context>
<context>
    <name>lanvor::PictureReading</name>
    <message>
        <source>SVG pictures cannot be drawn in this program</source>
        <translation>這個程式無法繪製 SVG 圖片</translation>
    </message>
    <message>
        <source>not a valid SVG picture</source>
        <translation>不是有效的 SVG 圖片</translation>
    </message>
    <message>
        <source>the SVG picture has no size</source>
        <translation>SVG 圖片沒有指定尺寸</translation>
    </message>
    <message>
        <source>not a file that can be read</source>
        <translation>不是可以讀取的檔案</translation>
    </message>
    <message>
        <source>not a picture</source>
        <translation>不是圖片</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>未知的錯誤</translation>
    </message>
    <message>
        <source>the picture is cut short or damaged</source>
        <translation>圖片不完整或已損壞</translation>
    </message>
    <message>
        <source>the SVG picture refers to another file: %1</source>
        <translation>SVG 圖片參照了另一個檔案：%1</translation>
    </message>
    <message>
        <source>neither a whole one-bit icon file nor a picture</source>
        <translation>既不是完整的單色圖示檔，也不是圖片</translation>
    </message>
</context>
<context>
    <name>lanvor::ScheduleChangesView</name>
    <message>
        <source>No schedule beside the site file.</source>
        <translation>站點檔案旁沒有排程。</translation>
    </message>
    <message>
        <source>The changes of %1 in the next %2 days:</source>
        <translation>%1 在接下來 %2 天內的變化：</translation>
    </message>
    <message>
        <source>When</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Rows starting</source>
        <translation>開始的列</translation>
    </message>
    <message>
        <source>Rows ending</source>
        <translation>結束的列</translation>
    </message>
    <message>
        <source>Doors changing</source>
        <translation>變化的門數</translation>
    </message>
</context>
<context>
    <name>lanvor::ShowAtBar</name>
    <message>
        <source>Show &amp;at:</source>
        <translation>顯示時刻(&amp;A)：</translation>
    </message>
    <message>
        <source>The doors as they want to be at this moment, by the site file, its schedule and the takeovers. Apply always sends what they want now.</source>
        <translation>各門在此時刻應有的內容，依站點檔案、其排程及接管而定。套用時總是傳送現在應有的內容。</translation>
    </message>
    <message>
        <source>Bac&amp;k to now</source>
        <translation>回到現在(&amp;K)</translation>
    </message>
    <message>
        <source>Show the doors as they want to be now, following the clock</source>
        <translation>顯示各門現在應有的內容，隨時鐘更新</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteApply</name>
    <message>
        <source>cannot write report &apos;%1&apos;: %2</source>
        <translation>無法寫入報告「%1」：%2</translation>
    </message>
    <message>
        <source>cannot read takeover file &apos;%1&apos;: %2</source>
        <translation>無法讀取接管檔案「%1」：%2</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; is not in force; none is.</source>
        <translation>接管「%1」未生效；沒有生效中的接管。</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; is not in force; in force: %2</source>
        <translation>接管「%1」未生效；生效中：%2</translation>
    </message>
    <message>
        <source>No takeover is in force.</source>
        <translation>沒有生效中的接管。</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteDoorModel</name>
    <message>
        <source>Groups: %1</source>
        <translation>分組：%1</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>已中斷</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>cleared</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>never sent</source>
        <translation>從未傳送</translation>
    </message>
    <message>
        <source>unknown after a failure</source>
        <translation>失敗後未知</translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation>未變更</translation>
    </message>
    <message>
        <source>changed to another picture</source>
        <translation>改為另一張圖片</translation>
    </message>
    <message>
        <source>changed from %1 to %2</source>
        <translation>由 %1 改為 %2</translation>
    </message>
    <message>
        <source>never</source>
        <translation>從未</translation>
    </message>
    <message>
        <source>Apply sends this: %1</source>
        <translation>套用時傳送：%1</translation>
    </message>
    <message>
        <source>As last sent</source>
        <translation>與上次傳送的相同</translation>
    </message>
    <message>
        <source>Door</source>
        <translation>門</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>位址</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>標題</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>安裝位置</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>訊息</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>圖示</translation>
    </message>
    <message>
        <source>Last sent</source>
        <translation>上次傳送</translation>
    </message>
    <message>
        <source>Last result</source>
        <translation>上次結果</translation>
    </message>
    <message>
        <source>Under takeover %1</source>
        <translation>接管中：%1</translation>
    </message>
    <message>
        <source>Under takeovers %1</source>
        <translation>多個接管中：%1</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; wants this; apply sends it: %2</source>
        <translation>接管「%1」要此值；套用時傳送：%2</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; wants this</source>
        <translation>接管「%1」要此值</translation>
    </message>
    <message>
        <source>Schedule row %1 &apos;%2&apos;</source>
        <translation>排程第 %1 列「%2」</translation>
    </message>
    <message>
        <source>%1 wants this; apply sends it: %2</source>
        <translation>%1要此值；套用時傳送：%2</translation>
    </message>
    <message>
        <source>%1 wants this</source>
        <translation>%1要此值</translation>
    </message>
    <message>
        <source>The site file wants this; apply sends it: %1</source>
        <translation>站點檔案要此值；套用時傳送：%1</translation>
    </message>
    <message>
        <source>The site file wants this</source>
        <translation>站點檔案要此值</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteEncodingChoice</name>
    <message>
        <source>Read as %1 (confidence %2%)</source>
        <translation>按 %1 讀取（可信度 %2%）</translation>
    </message>
    <message>
        <source>Read as %1</source>
        <translation>按 %1 讀取</translation>
    </message>
    <message>
        <source>&amp;Encoding:</source>
        <translation>編碼(&amp;E):</translation>
    </message>
    <message>
        <source>Read the file again in another encoding; the choice is kept for this file</source>
        <translation>以另一種編碼重新讀取檔案；此選擇為這個檔案保留</translation>
    </message>
    <message>
        <source>Automatic (from the file&apos;s bytes)</source>
        <translation>自動（依檔案內容判斷）</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteSchedule</name>
    <message>
        <source>empty; the first row names the columns</source>
        <translation>空白；第一列應為各欄的名稱</translation>
    </message>
    <message>
        <source>names the same column as &apos;%1&apos;, cell %2 of the header</source>
        <translation>與表頭第 %2 格的「%1」是同一欄</translation>
    </message>
    <message>
        <source>no &apos;name&apos; column</source>
        <translation>沒有「name」欄</translation>
    </message>
    <message>
        <source>no name</source>
        <translation>沒有名稱</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a group&apos;s name: letters, digits, &apos;-&apos; and &apos;_&apos; after the &apos;@&apos;</source>
        <translation>「%1」不是分組名稱：「@」後應為字母、數字、「-」和「_」</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a whole number</source>
        <translation>「%1」不是整數</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a list of days such as Mon-Fri or Sat,Sun</source>
        <translation>「%1」不是星期清單，例如 Mon-Fri 或 Sat,Sun</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a time of day as HH:MM</source>
        <translation>「%1」不是 HH:MM 格式的時間</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a date as YYYY-MM-DD or a date and time as YYYY-MM-DD HH:MM</source>
        <translation>「%1」不是 YYYY-MM-DD 格式的日期，也不是 YYYY-MM-DD HH:MM 格式的日期和時間</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not after the row&apos;s from</source>
        <translation>「%1」不在該列的 from 之後</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a time zone this system knows, such as Europe/Berlin</source>
        <translation>「%1」不是本系統已知的時區，例如 Europe/Berlin</translation>
    </message>
    <message>
        <source>changes nothing; give it a mode, title, install, message or icon</source>
        <translation>不改變任何內容；請給出模式、標題、安裝位置、訊息或圖示</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteFile</name>
    <message>
        <source>&apos;%1&apos; is not a group name: letters, digits, &apos;-&apos; and &apos;_&apos;, names separated by spaces</source>
        <translation>「%1」不是分組名稱：名稱由字母、數字、「-」和「_」組成，以空格分隔</translation>
    </message>
    <message>
        <source>%1 cells, the header has %2; the first extra is &quot;%3&quot;</source>
        <translation>%1 個儲存格，表頭只有 %2 個；第一個多出的是「%3」</translation>
    </message>
    <message>
        <source>not UTF-8 (byte 0x%1 at column %2); save the sheet as UTF-8 or name its encoding</source>
        <translation>不是 UTF-8（第 %2 欄的位元組 0x%1）；請將表格另存為 UTF-8，或指定其編碼</translation>
    </message>
    <message>
        <source>the last row is cut short: %1 cells, the header has %2, and no line end</source>
        <translation>最後一列不完整：%1 個儲存格，表頭有 %2 個，且沒有換行字元</translation>
    </message>
    <message>
        <source>no code page reads it plausibly; save the sheet as UTF-8 or name its encoding</source>
        <translation>沒有任何字碼頁能正確讀取它；請將表格另存為 UTF-8，或指定其編碼</translation>
    </message>
    <message>
        <source>unknown encoding &apos;%1&apos;</source>
        <translation>未知的編碼「%1」</translation>
    </message>
    <message>
        <source>empty; give a number from 0 to %1</source>
        <translation>空白；請填 0 到 %1 的數字</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number from 0 to %2</source>
        <translation>「%1」不是 0 到 %2 的數字</translation>
    </message>
    <message>
        <source>a line break inside the text</source>
        <translation>文字中有換行</translation>
    </message>
    <message>
        <source>bytes that are not valid %1 (see --site-encoding)</source>
        <translation>有不是有效 %1 的位元組（見 --site-encoding）</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be sent in %2, which lacks &quot;%3&quot;; --replace sends it as ?</source>
        <translation>「%1」無法以 %2 傳送，其中沒有「%3」；--replace 會把它送成 ?</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be sent in %2, which lacks &quot;%3&quot;; --codepage %4 carries it</source>
        <translation>「%1」無法以 %2 傳送，其中沒有「%3」；--codepage %4 可以傳送</translation>
    </message>
    <message>
        <source>an odd number of bytes, which %1 cannot be; the last character is cut short</source>
        <translation>位元組數為奇數，不可能是 %1；最後一個字元不完整</translation>
    </message>
    <message>
        <source>half of a surrogate pair (%1)</source>
        <translation>不成對的代理字元（%1）</translation>
    </message>
    <message>
        <source>a control character (%1)</source>
        <translation>控制字元（%1）</translation>
    </message>
    <message>
        <source>%1 bytes in %2, longer than the field&apos;s %3</source>
        <translation>以 %2 計為 %1 位元組，超過欄位的 %3 位元組</translation>
    </message>
    <message>
        <source>an icon cannot be cleared; leave the cell empty</source>
        <translation>圖示無法清除；請讓儲存格留空</translation>
    </message>
    <message>
        <source>a line break inside the file name</source>
        <translation>檔名中有換行</translation>
    </message>
    <message>
        <source>cannot open icon file &apos;%1&apos;</source>
        <translation>無法開啟圖示檔案「%1」</translation>
    </message>
    <message>
        <source>a quote that is never closed</source>
        <translation>引號沒有閉合</translation>
    </message>
    <message>
        <source>text after a closing quote</source>
        <translation>結束引號後還有文字</translation>
    </message>
    <message>
        <source>names the same column as &apos;%1&apos;, cell %2 of the header</source>
        <translation>與表頭第 %2 格的「%1」是同一欄</translation>
    </message>
    <message>
        <source>no &apos;%1&apos; column (%2)</source>
        <translation>沒有「%1」欄（%2）</translation>
    </message>
    <message>
        <source>no &apos;%1&apos; column</source>
        <translation>沒有「%1」欄</translation>
    </message>
    <message>
        <source>no door name</source>
        <translation>沒有門的名稱</translation>
    </message>
    <message>
        <source>a line break inside the name</source>
        <translation>名稱中有換行</translation>
    </message>
    <message>
        <source>door &apos;%1&apos; is already on row %2</source>
        <translation>門「%1」已在第 %2 列</translation>
    </message>
    <message>
        <source>no host</source>
        <translation>沒有主機</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a host name or address</source>
        <translation>「%1」不是主機名稱或位址</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a port from 1 to 65535</source>
        <translation>「%1」不是 1 到 65535 的通訊埠</translation>
    </message>
    <message>
        <source>door &apos;%1&apos; on row %2 has this reader already</source>
        <translation>第 %2 列的門「%1」已使用這個讀卡機</translation>
    </message>
    <message>
        <source>the same reader as row %1 (%2)</source>
        <translation>與第 %1 列是同一個讀卡機（%2）</translation>
    </message>
    <message>
        <source>a mode cannot be cleared; leave the cell empty</source>
        <translation>模式無法清除；請讓儲存格留空</translation>
    </message>
    <message>
        <source>a title or icon goes with the title mode; give the door a mode (or --mode)</source>
        <translation>標題或圖示需要標題模式；請給這個門一個模式（或用 --mode）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is outside the site file&apos;s folder; --icons-anywhere allows it</source>
        <translation>「%1」在站點檔案的資料夾之外；--icons-anywhere 可允許</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a whole one-bit icon file</source>
        <translation>「%1」不是完整的單色圖示檔</translation>
    </message>
    <message>
        <source>empty; the first row names the columns</source>
        <translation>空白；第一列應為各欄的名稱</translation>
    </message>
    <message>
        <source>no doors below the header</source>
        <translation>表頭下沒有任何門</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteSession</name>
    <message>
        <source>not a regular file</source>
        <translation>不是一般檔案</translation>
    </message>
    <message>
        <source>larger than %1 bytes</source>
        <translation>大於 %1 位元組</translation>
    </message>
    <message>
        <source>cannot read picture &apos;%1&apos;: %2</source>
        <translation>無法讀取圖片「%1」：%2</translation>
    </message>
    <message>
        <source>cannot open icon file &apos;%1&apos;</source>
        <translation>無法開啟圖示檔案「%1」</translation>
    </message>
    <message>
        <source>cannot read state file &apos;%1&apos;: %2</source>
        <translation>無法讀取狀態檔案「%1」：%2</translation>
    </message>
    <message>
        <source>cannot read takeover file &apos;%1&apos;: %2</source>
        <translation>無法讀取接管檔案「%1」：%2</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteSheetActions</name>
    <message>
        <source>Site files (*.csv);;All files (*)</source>
        <translation>站點檔案 (*.csv);;所有檔案 (*)</translation>
    </message>
    <message>
        <source>Cannot write &apos;%1&apos;: %2</source>
        <translation>無法寫入「%1」：%2</translation>
    </message>
    <message>
        <source>This site file has no state of its own yet, but %1 beside it knows %2 of its %3 readers: the file was saved under another name before, it seems.

Go on with that history? No starts a new one for this file.</source>
        <translation>此站點檔案還沒有自己的狀態，但旁邊的 %1 已記錄它 %3 個讀卡機中的 %2 個：這個檔案之前似乎以另一個名稱儲存過。

要沿用那份記錄嗎？選「否」則為此檔案另起新記錄。</translation>
    </message>
    <message>
        <source>New site from &amp;template...</source>
        <translation>由範本新增站點(&amp;T)...</translation>
    </message>
    <message>
        <source>Write a sheet to start a site from, with example doors and notes, and open it</source>
        <translation>寫出一份含範例門與說明的表格作為新站點的起點，並開啟它</translation>
    </message>
    <message>
        <source>E&amp;xport as-built...</source>
        <translation>匯出竣工表(&amp;X)...</translation>
    </message>
    <message>
        <source>Write the site as its readers were last sent it: a sheet that reads back as this site file</source>
        <translation>依各讀卡機最後一次收到的內容寫出站點：讀回即為此站點檔案的表格</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteTemplateDialog</name>
    <message>
        <source>Site files (*.csv);;All files (*)</source>
        <translation>站點檔案 (*.csv);;所有檔案 (*)</translation>
    </message>
    <message>
        <source>Name the file to save the sheet in.</source>
        <translation>請填寫存放表格的檔案。</translation>
    </message>
    <message>
        <source>Cannot write &apos;%1&apos;: %2</source>
        <translation>無法寫入「%1」：%2</translation>
    </message>
    <message>
        <source>New site from template</source>
        <translation>由範本新增站點</translation>
    </message>
    <message>
        <source>&amp;Language of the header:</source>
        <translation>表頭語言(&amp;L)：</translation>
    </message>
    <message>
        <source>&amp;Save as:</source>
        <translation>另存為(&amp;S)：</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>瀏覽(&amp;B)...</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteWindow</name>
    <message>
        <source>No door of this site is in a group</source>
        <translation>本站點沒有門屬於任何分組</translation>
    </message>
    <message>
        <source>No door is in group &apos;%1&apos;; the groups: %2</source>
        <translation>沒有門屬於分組「%1」；現有分組：%2</translation>
    </message>
    <message>
        <source>mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>title</source>
        <translation>標題</translation>
    </message>
    <message>
        <source>install</source>
        <translation>安裝位置</translation>
    </message>
    <message>
        <source>message</source>
        <translation>訊息</translation>
    </message>
    <message>
        <source>icon</source>
        <translation>圖示</translation>
    </message>
    <message>
        <source>Open Site File</source>
        <translation>開啟站點檔案</translation>
    </message>
    <message>
        <source>Site files (*.csv *.txt *.tsv);;All files (*)</source>
        <translation>站點檔案 (*.csv *.txt *.tsv);;所有檔案 (*)</translation>
    </message>
    <message>
        <source>sending</source>
        <translation>傳送中</translation>
    </message>
    <message>
        <source>%1 after an apply of the file</source>
        <translation>套用檔案後的 %1</translation>
    </message>
    <message>
        <source>%1 as last sent</source>
        <translation>上次傳送給 %1 的內容</translation>
    </message>
    <message>
        <source>Never sent: %1</source>
        <translation>從未傳送：%1</translation>
    </message>
    <message>
        <source>Not known (a send failed midway): %1</source>
        <translation>未知（傳送中途失敗）：%1</translation>
    </message>
    <message>
        <source>Nothing can be applied until the file is mended.</source>
        <translation>修正檔案之前無法套用。</translation>
    </message>
    <message>
        <source>%1 of %2 doors to change</source>
        <translation>%2 個門中有 %1 個要變更</translation>
    </message>
    <message>
        <source>about %1 left</source>
        <translation>約剩 %1</translation>
    </message>
    <message>
        <source>cancelling after the line in flight</source>
        <translation>傳送中的這一行送出後取消</translation>
    </message>
    <message>
        <source>Nothing to send: every door shows what the file wants.</source>
        <translation>沒有要傳送的：每個門都已顯示檔案所要的內容。</translation>
    </message>
    <message>
        <source>queued</source>
        <translation>排隊中</translation>
    </message>
    <message>
        <source>%1:%2 checking</source>
        <translation>%1:%2 檢查中</translation>
    </message>
    <message>
        <source>%1 reachable (%2 ms)</source>
        <translation>%1 可以連線（%2 毫秒）</translation>
    </message>
    <message>
        <source>%1 refused</source>
        <translation>%1 拒絕連線</translation>
    </message>
    <message>
        <source>%1 timed out</source>
        <translation>%1 連線逾時</translation>
    </message>
    <message>
        <source>%1 not found</source>
        <translation>找不到 %1</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1 失敗：%2</translation>
    </message>
    <message>
        <source>Site — %1</source>
        <translation>站點：%1</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>站點</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>開啟(&amp;O)...</translation>
    </message>
    <message>
        <source>Open a site file (Ctrl+O)</source>
        <translation>開啟站點檔案 (Ctrl+O)</translation>
    </message>
    <message>
        <source>No site file open</source>
        <translation>沒有開啟站點檔案</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>篩選(&amp;F):</translation>
    </message>
    <message>
        <source>Door names and texts, or @group</source>
        <translation>門的名稱與文字，或 @分組</translation>
    </message>
    <message>
        <source>Apply sends the marked cells: %1 %2 %3</source>
        <translation>套用時傳送標示的欄位：%1 %2 %3</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>已變更</translation>
    </message>
    <message>
        <source>never sent</source>
        <translation>從未傳送</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>This site file has errors; nothing is applied until they are mended.</source>
        <translation>這個站點檔案有錯誤；修正之前不會套用任何內容。</translation>
    </message>
    <message>
        <source>Row</source>
        <translation>列</translation>
    </message>
    <message>
        <source>Column</source>
        <translation>欄</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>原因</translation>
    </message>
    <message>
        <source>Show what the file &amp;wants</source>
        <translation>顯示檔案所要的內容(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Buses:</source>
        <translation>通訊線路(&amp;B):</translation>
    </message>
    <message>
        <source>Apply &amp;changed</source>
        <translation>套用變更(&amp;C)</translation>
    </message>
    <message>
        <source>Apply &amp;selected</source>
        <translation>套用所選(&amp;S)</translation>
    </message>
    <message>
        <source>Send the selected doors what changed</source>
        <translation>傳送所選的門的變更</translation>
    </message>
    <message>
        <source>C&amp;heck</source>
        <translation>檢查(&amp;H)</translation>
    </message>
    <message>
        <source>Connect to every controller, send nothing</source>
        <translation>連線到每個控制器，不傳送任何內容</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Stop after the line in flight (Esc)</source>
        <translation>傳送中的這一行送出後停止 (Esc)</translation>
    </message>
    <message>
        <source>Enter or a double-click puts the door into the main window</source>
        <translation>按 Enter 或按兩下把這個門填入主視窗</translation>
    </message>
    <message>
        <source>The site file names icon files outside its folder:

%1

Open the site and read them?</source>
        <translation>站點檔案指定了其資料夾之外的圖示檔：

%1

要開啟站點並讀取它們嗎？</translation>
    </message>
    <message>
        <source>Apply show&amp;n (1 door)</source>
        <translation>套用顯示的 1 個門(&amp;N)</translation>
    </message>
    <message>
        <source>Apply show&amp;n (%1 doors)</source>
        <translation>套用顯示的 %1 個門(&amp;N)</translation>
    </message>
    <message>
        <source>Send every door of the file what changed since it was last sent, the doors the filter hides included</source>
        <translation>傳送檔案中每個門自上次傳送以來的變更，包括篩選隱藏的門</translation>
    </message>
    <message>
        <source>Send the doors the filter shows what changed</source>
        <translation>傳送篩選顯示的門的變更</translation>
    </message>
    <message>
        <source>%1 changed on disk, re-read at %2</source>
        <translation>%1 在磁碟上已變更，已於 %2 重新讀取</translation>
    </message>
    <message>
        <source>The record of %1 changed on disk, re-read at %2</source>
        <translation>%1 的狀態檔案在磁碟上已變更，已於 %2 重新讀取</translation>
    </message>
    <message>
        <source>%1 and its record re-read at %2</source>
        <translation>已於 %2 重新讀取 %1 及其狀態檔案</translation>
    </message>
    <message>
        <source>%1 of %2 doors set, %3 failed</source>
        <translation>%2 個門中已設定 %1 個，%3 個失敗</translation>
    </message>
    <message>
        <source>%1 of %2 doors set, %3 failed, %4 not started</source>
        <translation>%2 個門中已設定 %1 個，%3 個失敗，%4 個未開始</translation>
    </message>
    <message>
        <source>(cancelled)</source>
        <translation>（已取消）</translation>
    </message>
    <message>
        <source>%1 (missing)</source>
        <translation>%1（缺少）</translation>
    </message>
    <message>
        <source>cell %1, past the header</source>
        <translation>第 %1 個儲存格，超出表頭</translation>
    </message>
    <message>
        <source>the whole row</source>
        <translation>整列</translation>
    </message>
    <message>
        <source>the whole file</source>
        <translation>整個檔案</translation>
    </message>
    <message>
        <source>Send takeover &apos;%1&apos; now?

Doors: %2
Controllers: %3</source>
        <translation>現在傳送接管「%1」？

門：%2
控制器：%3</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; recorded; its doors show it already.</source>
        <translation>接管「%1」已記錄；其門已顯示該內容。</translation>
    </message>
    <message>
        <source>Takeovers ended; every door shows what the file wants.</source>
        <translation>接管已結束；每個門都已顯示檔案所要的內容。</translation>
    </message>
    <message>
        <source>E&amp;mergency...</source>
        <translation>緊急(&amp;M)...</translation>
    </message>
    <message>
        <source>One message on every door, or on a group&apos;s, now; the doors back as the file has them after (Ctrl+E)</source>
        <translation>立即在每個門（或某分組的門）上顯示同一訊息；之後將門恢復為檔案的內容（Ctrl+E）</translation>
    </message>
    <message>
        <source>&amp;Doors</source>
        <translation>門(&amp;D)</translation>
    </message>
    <message>
        <source>Schedu&amp;le</source>
        <translation>排程(&amp;L)</translation>
    </message>
</context>
<context>
    <name>lanvor::StatusPanel</name>
    <message>
        <source>Traffic</source>
        <translation>通訊記錄</translation>
    </message>
    <message>
        <source>Every line sent in this session (Ctrl+L)</source>
        <translation>本次執行以來送出的每一行指令 (Ctrl+L)</translation>
    </message>
    <message>
        <source>Code page of the texts on the wire</source>
        <translation>傳送文字所用的字碼頁</translation>
    </message>
    <message>
        <source>Follow language (%1)</source>
        <translation>隨語言切換（%1）</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>站點</translation>
    </message>
    <message>
        <source>Every door of a site file (Ctrl+O opens one)</source>
        <translation>站點檔案的每個門（Ctrl+O 開啟檔案）</translation>
    </message>
</context>
<context>
    <name>lanvor::TakeoverBanner</name>
    <message>
        <source>Takeover &apos;%1&apos; on 1 door since %2</source>
        <translation>接管「%1」：1 個門，自 %2 起</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; on %2 doors since %3</source>
        <translation>接管「%1」：%2 個門，自 %3 起</translation>
    </message>
    <message>
        <source>%1, until %2</source>
        <translation>%1，至 %2</translation>
    </message>
    <message>
        <source>End takeover</source>
        <translation>結束接管</translation>
    </message>
    <message>
        <source>End every takeover in force and put the doors back as the site file has them</source>
        <translation>結束所有生效中的接管，並將門恢復為站點檔案的內容</translation>
    </message>
    <message>
        <source>End the takeover and put its doors back as the site file has them</source>
        <translation>結束接管，並將其門恢復為站點檔案的內容</translation>
    </message>
</context>
<context>
    <name>lanvor::TakeoverDialog</name>
    <message>
        <source>Icon for the takeover</source>
        <translation>接管用的圖示</translation>
    </message>
    <message>
        <source>Icons and pictures (*.ico *.bmp *.png *.jpg *.jpeg *.gif);;All files (*)</source>
        <translation>圖示和圖片 (*.ico *.bmp *.png *.jpg *.jpeg *.gif);;所有檔案 (*)</translation>
    </message>
    <message>
        <source>Emergency takeover</source>
        <translation>緊急接管</translation>
    </message>
    <message>
        <source>&amp;Message:</source>
        <translation>訊息(&amp;M):</translation>
    </message>
    <message>
        <source>&amp;Title:</source>
        <translation>標題(&amp;T):</translation>
    </message>
    <message>
        <source>&amp;Install:</source>
        <translation>安裝位置(&amp;I):</translation>
    </message>
    <message>
        <source>Mod&amp;e:</source>
        <translation>模式(&amp;E):</translation>
    </message>
    <message>
        <source>Unchanged</source>
        <translation>不變</translation>
    </message>
    <message>
        <source>0: No title</source>
        <translation>0：無標題</translation>
    </message>
    <message>
        <source>1: Text title</source>
        <translation>1：文字標題</translation>
    </message>
    <message>
        <source>2: Text and icon title</source>
        <translation>2：圖示與文字標題</translation>
    </message>
    <message>
        <source>I&amp;con file:</source>
        <translation>圖示檔案(&amp;C):</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>瀏覽(&amp;B)...</translation>
    </message>
    <message>
        <source>Doors:</source>
        <translation>門：</translation>
    </message>
    <message>
        <source>&amp;All doors (%1)</source>
        <translation>所有門(&amp;A)（%1）</translation>
    </message>
    <message>
        <source>&amp;Group:</source>
        <translation>分組(&amp;G):</translation>
    </message>
    <message>
        <source>The &amp;selected rows (%1)</source>
        <translation>所選的列(&amp;S)（%1）</translation>
    </message>
    <message>
        <source>Lasts:</source>
        <translation>持續：</translation>
    </message>
    <message>
        <source>&amp;Until ended</source>
        <translation>直到結束(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;For</source>
        <translation>持續(&amp;F)</translation>
    </message>
    <message>
        <source> minutes</source>
        <translation> 分鐘</translation>
    </message>
    <message>
        <source>Until &amp;date and time</source>
        <translation>直到指定日期時間(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>名稱(&amp;N):</translation>
    </message>
    <message>
        <source>Take &amp;over...</source>
        <translation>接管(&amp;O)...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>lanvor::TakeoverDrafting</name>
    <message>
        <source>The takeover needs a name.</source>
        <translation>接管需要一個名稱。</translation>
    </message>
    <message>
        <source>Cannot open icon file &apos;%1&apos;.</source>
        <translation>無法開啟圖示檔案「%1」。</translation>
    </message>
    <message>
        <source>Cannot read picture &apos;%1&apos;: %2</source>
        <translation>無法讀取圖片「%1」：%2</translation>
    </message>
    <message>
        <source>Give a message, a title, an install text, a mode or an icon.</source>
        <translation>請給出訊息、標題、安裝位置文字、模式或圖示。</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>分組</translation>
    </message>
    <message>
        <source>No door is chosen.</source>
        <translation>未選擇任何門。</translation>
    </message>
    <message>
        <source>A takeover lasts at least a minute.</source>
        <translation>接管至少持續一分鐘。</translation>
    </message>
    <message>
        <source>The end has passed already.</source>
        <translation>結束時間已過。</translation>
    </message>
</context>
<context>
    <name>lanvor::TfrmMain</name>
    <message>
        <source>Sending icon: segment %1 of 8</source>
        <translation>正在傳送圖示：第 %1 段，共 8 段</translation>
    </message>
    <message>
        <source>Clear title</source>
        <translation>清除標題</translation>
    </message>
    <message>
        <source>Clear installation text</source>
        <translation>清除安裝位置</translation>
    </message>
    <message>
        <source>Clear message</source>
        <translation>清除訊息</translation>
    </message>
    <message>
        <source>Disconnected from %1 at %2</source>
        <translation>已於 %2 與 %1 中斷連線</translation>
    </message>
    <message>
        <source>Connection to %1 reset at %2</source>
        <translation>與 %1 的連線於 %2 被重設</translation>
    </message>
    <message>
        <source>Connection closed by %1 at %2</source>
        <translation>%1 於 %2 關閉了連線</translation>
    </message>
    <message>
        <source>Title icon</source>
        <translation>標題圖示</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>標題</translation>
    </message>
    <message>
        <source>Installation text</source>
        <translation>安裝位置</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>訊息</translation>
    </message>
    <message>
        <source>Short message</source>
        <translation>簡訊</translation>
    </message>
    <message>
        <source>Not connected: nothing was sent</source>
        <translation>未連線：沒有送出任何內容</translation>
    </message>
    <message>
        <source>Looking up %1</source>
        <translation>正在查詢 %1</translation>
    </message>
    <message>
        <source>Connecting to %1:%2</source>
        <translation>正在連線到 %1:%2</translation>
    </message>
    <message>
        <source>Connected to %1:%2</source>
        <translation>已連線到 %1:%2</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未連線</translation>
    </message>
    <message>
        <source>Settings will not be saved: %1 cannot be written</source>
        <translation>設定不會被儲存：無法寫入 %1</translation>
    </message>
    <message>
        <source>They will show as ? on the reader. Send anyway?</source>
        <translation>它們在讀卡機上會顯示為 ?。仍要送出嗎？</translation>
    </message>
    <message>
        <source>%1 carries them: choose it in the code page list below the window.</source>
        <translation>%1 可以傳送它們：請在視窗下方的字碼頁清單中選取。</translation>
    </message>
    <message>
        <source>Nothing was sent</source>
        <translation>沒有送出任何內容</translation>
    </message>
    <message>
        <source>%1 sent to %2 %3/%4, %5</source>
        <translation>%1已送至 %2 %3/%4，%5</translation>
    </message>
    <message>
        <source>the reader shows icons only in the &quot;%1&quot; mode</source>
        <translation>讀卡機只在「%1」模式下顯示圖示</translation>
    </message>
    <message>
        <source>Connected to %1; press Connect for %2</source>
        <translation>已連線到 %1；要改送至 %2，請按連線</translation>
    </message>
    <message>
        <source>%1; press Connect for %2</source>
        <translation>%1；要改送至 %2，請按連線</translation>
    </message>
</context>
<context>
    <name>lanvor::TrafficRecorder</name>
    <message>
        <source>%1, controller %2, reader %3, to %4:%5</source>
        <translation>%1，控制器 %2，讀卡機 %3，送至 %4:%5</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Reader</source>
        <translation>讀卡機</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>指令</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>位元組</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>主機</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>文字</translation>
    </message>
</context>
<context>
    <name>lanvor::TrafficWindow</name>
    <message>
        <source>Save Traffic As</source>
        <translation>通訊記錄另存新檔</translation>
    </message>
    <message>
        <source>Traffic logs (*.jsonl);;All files (*)</source>
        <translation>通訊記錄 (*.jsonl);;所有檔案 (*)</translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation>通訊記錄</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>複製(&amp;C)</translation>
    </message>
    <message>
        <source>Copy the selected lines, or all of them, as JSON Lines</source>
        <translation>以 JSON Lines 格式複製選取的行，未選取時複製全部</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>另存新檔(&amp;A)...</translation>
    </message>
    <message>
        <source>Save every line as JSON Lines</source>
        <translation>將所有行儲存為 JSON Lines 檔案</translation>
    </message>
    <message>
        <source>Cannot save the traffic to &apos;%1&apos;: %2</source>
        <translation>無法把通訊記錄儲存到「%1」：%2</translation>
    </message>
    <message>
        <source>Copied 1 line</source>
        <translation>已複製 1 行</translation>
    </message>
    <message>
        <source>Copied %1 lines</source>
        <translation>已複製 %1 行</translation>
    </message>
</context>
</TS>
