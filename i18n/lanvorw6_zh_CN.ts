<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ByteCounter</name>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>安装位置</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>讯息</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>简讯</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4)</source>
        <translation>%1：%2 / %3 字节（%4）</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), 1 byte will be cut</source>
        <translation>%1：%2 / %3 字节（%4），将截去 1 个字节</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), %5 bytes will be cut</source>
        <translation>%1：%2 / %3 字节（%4），将截去 %5 个字节</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), 1 byte will be cut: the last character will be cut in half</source>
        <translation>%1：%2 / %3 字节（%4），将截去 1 个字节：最后一个字符将被截掉一半</translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), %5 bytes will be cut: the last character will be cut in half</source>
        <translation>%1：%2 / %3 字节（%4），将截去 %5 个字节：最后一个字符将被截掉一半</translation>
    </message>
    <message>
        <source>%1: 1 character not in %2: %3</source>
        <translation>%1：有 1 个字符不在 %2 中：%3</translation>
    </message>
    <message>
        <source>%1: %2 characters not in %3: %4</source>
        <translation>%1：有 %2 个字符不在 %3 中：%4</translation>
    </message>
</context>
<context>
    <name>CodePage</name>
    <message>
        <source>Simplified Chinese</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>Traditional Chinese</source>
        <translation>繁体中文</translation>
    </message>
    <message>
        <source>Central European</source>
        <translation>中欧语言</translation>
    </message>
    <message>
        <source>Cyrillic</source>
        <translation>西里尔文</translation>
    </message>
    <message>
        <source>Western European</source>
        <translation>西欧语言</translation>
    </message>
    <message>
        <source>Greek</source>
        <translation>希腊文</translation>
    </message>
    <message>
        <source>Turkish</source>
        <translation>土耳其文</translation>
    </message>
    <message>
        <source>Hebrew</source>
        <translation>希伯来文</translation>
    </message>
    <message>
        <source>Arabic</source>
        <translation>阿拉伯文</translation>
    </message>
    <message>
        <source>Baltic</source>
        <translation>波罗的海语言</translation>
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
        <translation>韩文</translation>
    </message>
</context>
<context>
    <name>TrafficLogFile</name>
    <message>
        <source>cannot open log file &apos;%1&apos;: %2</source>
        <translation>无法打开记录文件“%1”：%2</translation>
    </message>
    <message>
        <source>cannot write log file &apos;%1&apos;: %2</source>
        <translation>无法写入记录文件“%1”：%2</translation>
    </message>
</context>
<context>
    <name>lanvor::DesktopIconFileDialog</name>
    <message>
        <source>Icon files (*.ico)</source>
        <translation>图示文件 (*.ico)</translation>
    </message>
    <message>
        <source>Icons and pictures (*.ico *.png *.bmp *.gif *.jpg *.jpeg *.svg);;Icon files (*.ico);;Pictures (*.png *.bmp *.gif *.jpg *.jpeg *.svg);;All files (*)</source>
        <translation>图示与图片 (*.ico *.png *.bmp *.gif *.jpg *.jpeg *.svg);;图示文件 (*.ico);;图片 (*.png *.bmp *.gif *.jpg *.jpeg *.svg);;所有文件 (*)</translation>
    </message>
</context>
<context>
    <name>lanvor::DisplayView</name>
    <message>
        <source>not set yet</source>
        <translation>尚未设定</translation>
    </message>
    <message>
        <source>0, no title</source>
        <translation>0，无标题</translation>
    </message>
    <message>
        <source>1, text title</source>
        <translation>1，文字标题</translation>
    </message>
    <message>
        <source>2, icon and text title</source>
        <translation>2，图示与文字标题</translation>
    </message>
    <message>
        <source>%1, no mode selected at the sender</source>
        <translation>%1，传送端未选择模式</translation>
    </message>
    <message>
        <source>No reader has been sent a line yet.
Connect the utility to this simulator and press a command button.</source>
        <translation>尚未有读卡机收到任何命令行。
请把本工具连接到这个模拟器，然后按一个命令按钮。</translation>
    </message>
    <message>
        <source>Reader %1 — title mode %2</source>
        <translation>读卡机 %1：标题模式 %2</translation>
    </message>
    <message>
        <source>Reader %1 on %2 — title mode %3</source>
        <translation>读卡机 %1（监听 %2）：标题模式 %3</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>安装位置</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>讯息</translation>
    </message>
    <message>
        <source>Short message</source>
        <translation>简讯</translation>
    </message>
    <message>
        <source>(no title shown)</source>
        <translation>（不显示标题）</translation>
    </message>
    <message>
        <source>(no title mode received)</source>
        <translation>（尚未收到标题模式）</translation>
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
        <translation>标题</translation>
    </message>
    <message>
        <source>install</source>
        <translation>安装位置</translation>
    </message>
    <message>
        <source>message</source>
        <translation>讯息</translation>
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
        <translation>%1 取自文件</translation>
    </message>
    <message>
        <source>%1 as last sent</source>
        <translation>%1 为上次传送的内容</translation>
    </message>
    <message>
        <source>%1 emptied</source>
        <translation>%1 已清空</translation>
    </message>
    <message>
        <source>mode kept</source>
        <translation>模式不变</translation>
    </message>
    <message>
        <source>%1 in the fields: %2</source>
        <translation>%1 已填入栏位：%2</translation>
    </message>
</context>
<context>
    <name>lanvor::ErrorExplanation</name>
    <message>
        <source>the connection was refused</source>
        <translation>连线被拒绝</translation>
    </message>
    <message>
        <source>the controller did not answer</source>
        <translation>控制器没有回应</translation>
    </message>
    <message>
        <source>the host cannot be reached</source>
        <translation>无法连到该主机</translation>
    </message>
    <message>
        <source>the network cannot be reached</source>
        <translation>无法连到该网络</translation>
    </message>
    <message>
        <source>the host is down</source>
        <translation>该主机已停止运作</translation>
    </message>
    <message>
        <source>the network is down</source>
        <translation>网络已中断</translation>
    </message>
    <message>
        <source>the controller closed or reset the connection</source>
        <translation>控制器关闭或重置了连线</translation>
    </message>
    <message>
        <source>the connection was aborted on this computer</source>
        <translation>本机中止了连线</translation>
    </message>
    <message>
        <source>this computer refused access to the network</source>
        <translation>本机禁止访问网络</translation>
    </message>
    <message>
        <source>the address cannot be used from this computer</source>
        <translation>本机无法使用这个位址</translation>
    </message>
    <message>
        <source>this computer ran out of network buffers</source>
        <translation>本机的网络缓冲区已用尽</translation>
    </message>
    <message>
        <source>no such host is known</source>
        <translation>找不到这个主机名称</translation>
    </message>
    <message>
        <source>the name service did not answer</source>
        <translation>域名解析服务没有回应</translation>
    </message>
    <message>
        <source>error %1</source>
        <translation>错误 %1</translation>
    </message>
    <message>
        <source>Type the controller&apos;s address or host name into Remote Host.</source>
        <translation>请在“连线位址”中输入控制器的位址或主机名称。</translation>
    </message>
    <message>
        <source>The port &quot;%1&quot; is not a number: type the controller&apos;s port, such as 5001.</source>
        <translation>通讯埠“%1”不是数字：请输入控制器的通讯埠，例如 5001。</translation>
    </message>
    <message>
        <source>Could not find %1: %2.</source>
        <translation>找不到 %1：%2。</translation>
    </message>
    <message>
        <source>The connection to %1 was lost: %2.</source>
        <translation>与 %1 的连线中断了：%2。</translation>
    </message>
    <message>
        <source>Could not connect to %1: %2.</source>
        <translation>无法连线到 %1：%2。</translation>
    </message>
</context>
<context>
    <name>lanvor::IconChoice</name>
    <message>
        <source>&quot;%1&quot; is neither a whole one-bit icon file nor a picture.</source>
        <translation>“%1”既不是完整的单色图示文件，也不是图片。</translation>
    </message>
    <message>
        <source>Cannot read the picture &quot;%1&quot;: %2</source>
        <translation>无法读取图片“%1”：%2</translation>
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
        <translation>图示上传已取消：已送出第 %1 段，共 %2 段</translation>
    </message>
</context>
<context>
    <name>lanvor::PictureDialog</name>
    <message>
        <source>Title Icon from a Picture</source>
        <translation>由图片制作标题图示</translation>
    </message>
    <message>
        <source>%1, %2 x %3 pixels</source>
        <translation>%1，%2 × %3 像素</translation>
    </message>
    <message>
        <source>&amp;Threshold:</source>
        <translation>阈值(&amp;T):</translation>
    </message>
    <message>
        <source>&amp;Dither</source>
        <translation>仿色(&amp;D)</translation>
    </message>
    <message>
        <source>In&amp;vert</source>
        <translation>反相(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Upload</source>
        <translation>上传(&amp;U)</translation>
    </message>
    <message>
        <source>Save as &amp;icon...</source>
        <translation>另存为图示文件(&amp;I)...</translation>
    </message>
    <message>
        <source>Saved as %1</source>
        <translation>已另存为 %1</translation>
    </message>
    <message>
        <source>Cannot write the icon file &quot;%1&quot;: %2</source>
        <translation>无法写入图示文件“%1”：%2</translation>
    </message>
    <message>
        <source>The icon is blank: try Invert or another threshold</source>
        <translation>图示是空白的：请试试反相或换一个阈值</translation>
    </message>
</context>
<context>
    <name>lanvor::PictureReading</name>
    <message>
        <source>SVG pictures cannot be drawn in this program</source>
        <translation>这个程序无法绘制 SVG 图片</translation>
    </message>
    <message>
        <source>not a valid SVG picture</source>
        <translation>不是有效的 SVG 图片</translation>
    </message>
    <message>
        <source>the SVG picture has no size</source>
        <translation>SVG 图片没有指定尺寸</translation>
    </message>
    <message>
        <source>not a file that can be read</source>
        <translation>不是可以读取的文件</translation>
    </message>
    <message>
        <source>not a picture</source>
        <translation>不是图片</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>the picture is cut short or damaged</source>
        <translation>图片不完整或已损坏</translation>
    </message>
    <message>
        <source>the SVG picture refers to another file: %1</source>
        <translation>SVG 图片引用了另一个文件：%1</translation>
    </message>
    <message>
        <source>neither a whole one-bit icon file nor a picture</source>
        <translation>既不是完整的单色图示文件，也不是图片</translation>
    </message>
</context>
<context>
    <name>lanvor::ScheduleChangesView</name>
    <message>
        <source>No schedule beside the site file.</source>
        <translation>站点文件旁没有时间表。</translation>
    </message>
    <message>
        <source>The changes of %1 in the next %2 days:</source>
        <translation>%1 在接下来 %2 天内的变化：</translation>
    </message>
    <message>
        <source>When</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Rows starting</source>
        <translation>开始的行</translation>
    </message>
    <message>
        <source>Rows ending</source>
        <translation>结束的行</translation>
    </message>
    <message>
        <source>Doors changing</source>
        <translation>变化的门数</translation>
    </message>
</context>
<context>
    <name>lanvor::ShowAtBar</name>
    <message>
        <source>Show &amp;at:</source>
        <translation>显示时刻(&amp;A)：</translation>
    </message>
    <message>
        <source>The doors as they want to be at this moment, by the site file, its schedule and the takeovers. Apply always sends what they want now.</source>
        <translation>各门在此时刻应有的内容，依站点文件、其时间表及接管而定。套用时总是传送现在应有的内容。</translation>
    </message>
    <message>
        <source>Bac&amp;k to now</source>
        <translation>回到现在(&amp;K)</translation>
    </message>
    <message>
        <source>Show the doors as they want to be now, following the clock</source>
        <translation>显示各门现在应有的内容，随时钟更新</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteApply</name>
    <message>
        <source>cannot write report &apos;%1&apos;: %2</source>
        <translation>无法写入报告“%1”：%2</translation>
    </message>
    <message>
        <source>cannot read takeover file &apos;%1&apos;: %2</source>
        <translation>无法读取接管文件“%1”：%2</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; is not in force; none is.</source>
        <translation>接管“%1”未生效；没有生效中的接管。</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; is not in force; in force: %2</source>
        <translation>接管“%1”未生效；生效中：%2</translation>
    </message>
    <message>
        <source>No takeover is in force.</source>
        <translation>没有生效中的接管。</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteDoorModel</name>
    <message>
        <source>Groups: %1</source>
        <translation>分组：%1</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>已中断</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>cleared</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>never sent</source>
        <translation>从未传送</translation>
    </message>
    <message>
        <source>unknown after a failure</source>
        <translation>失败后未知</translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation>未变更</translation>
    </message>
    <message>
        <source>changed to another picture</source>
        <translation>改为另一张图片</translation>
    </message>
    <message>
        <source>changed from %1 to %2</source>
        <translation>由 %1 改为 %2</translation>
    </message>
    <message>
        <source>never</source>
        <translation>从未</translation>
    </message>
    <message>
        <source>Apply sends this: %1</source>
        <translation>套用时传送：%1</translation>
    </message>
    <message>
        <source>As last sent</source>
        <translation>与上次传送的相同</translation>
    </message>
    <message>
        <source>Door</source>
        <translation>门</translation>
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
        <translation>标题</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>安装位置</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>讯息</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>图示</translation>
    </message>
    <message>
        <source>Last sent</source>
        <translation>上次传送</translation>
    </message>
    <message>
        <source>Last result</source>
        <translation>上次结果</translation>
    </message>
    <message>
        <source>Under takeover %1</source>
        <translation>接管中：%1</translation>
    </message>
    <message>
        <source>Under takeovers %1</source>
        <translation>多个接管中：%1</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; wants this; apply sends it: %2</source>
        <translation>接管“%1”要此值；套用时传送：%2</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; wants this</source>
        <translation>接管“%1”要此值</translation>
    </message>
    <message>
        <source>Schedule row %1 &apos;%2&apos;</source>
        <translation>时间表第 %1 行“%2”</translation>
    </message>
    <message>
        <source>%1 wants this; apply sends it: %2</source>
        <translation>%1要此值；套用时传送：%2</translation>
    </message>
    <message>
        <source>%1 wants this</source>
        <translation>%1要此值</translation>
    </message>
    <message>
        <source>The site file wants this; apply sends it: %1</source>
        <translation>站点文件要此值；套用时传送：%1</translation>
    </message>
    <message>
        <source>The site file wants this</source>
        <translation>站点文件要此值</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteEncodingChoice</name>
    <message>
        <source>Read as %1 (confidence %2%)</source>
        <translation>按 %1 读取（可信度 %2%）</translation>
    </message>
    <message>
        <source>Read as %1</source>
        <translation>按 %1 读取</translation>
    </message>
    <message>
        <source>&amp;Encoding:</source>
        <translation>编码(&amp;E):</translation>
    </message>
    <message>
        <source>Read the file again in another encoding; the choice is kept for this file</source>
        <translation>以另一种编码重新读取文件；此选择为这个文件保留</translation>
    </message>
    <message>
        <source>Automatic (from the file&apos;s bytes)</source>
        <translation>自动（依文件内容判断）</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteSchedule</name>
    <message>
        <source>empty; the first row names the columns</source>
        <translation>空白；第一行应为各列的名称</translation>
    </message>
    <message>
        <source>names the same column as &apos;%1&apos;, cell %2 of the header</source>
        <translation>与表头第 %2 格的“%1”是同一列</translation>
    </message>
    <message>
        <source>no &apos;name&apos; column</source>
        <translation>没有“name”列</translation>
    </message>
    <message>
        <source>no name</source>
        <translation>没有名称</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a group&apos;s name: letters, digits, &apos;-&apos; and &apos;_&apos; after the &apos;@&apos;</source>
        <translation>“%1”不是分组名称：“@”后应为字母、数字、“-”和“_”</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a whole number</source>
        <translation>“%1”不是整数</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a list of days such as Mon-Fri or Sat,Sun</source>
        <translation>“%1”不是星期列表，例如 Mon-Fri 或 Sat,Sun</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a time of day as HH:MM</source>
        <translation>“%1”不是 HH:MM 格式的时间</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a date as YYYY-MM-DD or a date and time as YYYY-MM-DD HH:MM</source>
        <translation>“%1”不是 YYYY-MM-DD 格式的日期，也不是 YYYY-MM-DD HH:MM 格式的日期和时间</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not after the row&apos;s from</source>
        <translation>“%1”不在该行的 from 之后</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a time zone this system knows, such as Europe/Berlin</source>
        <translation>“%1”不是本系统已知的时区，例如 Europe/Berlin</translation>
    </message>
    <message>
        <source>changes nothing; give it a mode, title, install, message or icon</source>
        <translation>不改变任何内容；请给出模式、标题、安装位置、讯息或图示</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteFile</name>
    <message>
        <source>&apos;%1&apos; is not a group name: letters, digits, &apos;-&apos; and &apos;_&apos;, names separated by spaces</source>
        <translation>“%1”不是分组名称：名称由字母、数字、“-”和“_”组成，以空格分隔</translation>
    </message>
    <message>
        <source>%1 cells, the header has %2; the first extra is &quot;%3&quot;</source>
        <translation>%1 个单元格，表头只有 %2 个；第一个多出的是“%3”</translation>
    </message>
    <message>
        <source>not UTF-8 (byte 0x%1 at column %2); save the sheet as UTF-8 or name its encoding</source>
        <translation>不是 UTF-8（第 %2 列的字节 0x%1）；请将表格另存为 UTF-8，或指定其编码</translation>
    </message>
    <message>
        <source>the last row is cut short: %1 cells, the header has %2, and no line end</source>
        <translation>最后一行不完整：%1 个单元格，表头有 %2 个，且没有换行符</translation>
    </message>
    <message>
        <source>no code page reads it plausibly; save the sheet as UTF-8 or name its encoding</source>
        <translation>没有哪种代码页能正确读取它；请将表格另存为 UTF-8，或指定其编码</translation>
    </message>
    <message>
        <source>unknown encoding &apos;%1&apos;</source>
        <translation>未知的编码“%1”</translation>
    </message>
    <message>
        <source>empty; give a number from 0 to %1</source>
        <translation>空白；请填 0 到 %1 的数字</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number from 0 to %2</source>
        <translation>“%1”不是 0 到 %2 的数字</translation>
    </message>
    <message>
        <source>a line break inside the text</source>
        <translation>文字中有换行</translation>
    </message>
    <message>
        <source>bytes that are not valid %1 (see --site-encoding)</source>
        <translation>有不是有效 %1 的字节（见 --site-encoding）</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be sent in %2, which lacks &quot;%3&quot;; --replace sends it as ?</source>
        <translation>“%1”无法以 %2 传送，其中没有“%3”；--replace 会把它送成 ?</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be sent in %2, which lacks &quot;%3&quot;; --codepage %4 carries it</source>
        <translation>“%1”无法以 %2 传送，其中没有“%3”；--codepage %4 可以传送</translation>
    </message>
    <message>
        <source>an odd number of bytes, which %1 cannot be; the last character is cut short</source>
        <translation>字节数为奇数，不可能是 %1；最后一个字符不完整</translation>
    </message>
    <message>
        <source>half of a surrogate pair (%1)</source>
        <translation>不成对的代理项（%1）</translation>
    </message>
    <message>
        <source>a control character (%1)</source>
        <translation>控制字符（%1）</translation>
    </message>
    <message>
        <source>%1 bytes in %2, longer than the field&apos;s %3</source>
        <translation>以 %2 计为 %1 字节，超过栏位的 %3 字节</translation>
    </message>
    <message>
        <source>an icon cannot be cleared; leave the cell empty</source>
        <translation>图示无法清除；请将单元格留空</translation>
    </message>
    <message>
        <source>a line break inside the file name</source>
        <translation>文件名中有换行</translation>
    </message>
    <message>
        <source>cannot open icon file &apos;%1&apos;</source>
        <translation>无法打开图示文件“%1”</translation>
    </message>
    <message>
        <source>a quote that is never closed</source>
        <translation>引号没有闭合</translation>
    </message>
    <message>
        <source>text after a closing quote</source>
        <translation>结束引号后还有文字</translation>
    </message>
    <message>
        <source>names the same column as &apos;%1&apos;, cell %2 of the header</source>
        <translation>与表头第 %2 格的“%1”是同一栏</translation>
    </message>
    <message>
        <source>no &apos;%1&apos; column (%2)</source>
        <translation>没有“%1”栏（%2）</translation>
    </message>
    <message>
        <source>no &apos;%1&apos; column</source>
        <translation>没有“%1”列</translation>
    </message>
    <message>
        <source>no door name</source>
        <translation>没有门的名称</translation>
    </message>
    <message>
        <source>a line break inside the name</source>
        <translation>名称中有换行</translation>
    </message>
    <message>
        <source>door &apos;%1&apos; is already on row %2</source>
        <translation>门“%1”已在第 %2 行</translation>
    </message>
    <message>
        <source>no host</source>
        <translation>没有主机</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a host name or address</source>
        <translation>“%1”不是主机名称或位址</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a port from 1 to 65535</source>
        <translation>“%1”不是 1 到 65535 的通讯埠</translation>
    </message>
    <message>
        <source>door &apos;%1&apos; on row %2 has this reader already</source>
        <translation>第 %2 行的门“%1”已使用这个读卡机</translation>
    </message>
    <message>
        <source>the same reader as row %1 (%2)</source>
        <translation>与第 %1 行是同一个读卡机（%2）</translation>
    </message>
    <message>
        <source>a mode cannot be cleared; leave the cell empty</source>
        <translation>模式无法清除；请将单元格留空</translation>
    </message>
    <message>
        <source>a title or icon goes with the title mode; give the door a mode (or --mode)</source>
        <translation>标题或图示需要标题模式；请给这个门一个模式（或用 --mode）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is outside the site file&apos;s folder; --icons-anywhere allows it</source>
        <translation>“%1”在站点文件的文件夹之外；--icons-anywhere 可允许</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a whole one-bit icon file</source>
        <translation>“%1”不是完整的单色图示文件</translation>
    </message>
    <message>
        <source>empty; the first row names the columns</source>
        <translation>空白；第一行应为各列的名称</translation>
    </message>
    <message>
        <source>no doors below the header</source>
        <translation>表头下没有任何门</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteSession</name>
    <message>
        <source>not a regular file</source>
        <translation>不是一般文件</translation>
    </message>
    <message>
        <source>larger than %1 bytes</source>
        <translation>大于 %1 字节</translation>
    </message>
    <message>
        <source>cannot read picture &apos;%1&apos;: %2</source>
        <translation>无法读取图片“%1”：%2</translation>
    </message>
    <message>
        <source>cannot open icon file &apos;%1&apos;</source>
        <translation>无法打开图示文件“%1”</translation>
    </message>
    <message>
        <source>cannot read state file &apos;%1&apos;: %2</source>
        <translation>无法读取状态文件“%1”：%2</translation>
    </message>
    <message>
        <source>cannot read takeover file &apos;%1&apos;: %2</source>
        <translation>无法读取接管文件“%1”：%2</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteSheetActions</name>
    <message>
        <source>Site files (*.csv);;All files (*)</source>
        <translation>站点文件 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Cannot write &apos;%1&apos;: %2</source>
        <translation>无法写入“%1”：%2</translation>
    </message>
    <message>
        <source>This site file has no state of its own yet, but %1 beside it knows %2 of its %3 readers: the file was saved under another name before, it seems.

Go on with that history? No starts a new one for this file.</source>
        <translation>此站点文件还没有自己的状态，但旁边的 %1 已记录它 %3 个读卡机中的 %2 个：这个文件之前似乎以另一个名称保存过。

要沿用那份记录吗？选“否”则为此文件另起新记录。</translation>
    </message>
    <message>
        <source>New site from &amp;template...</source>
        <translation>由范本新建站点(&amp;T)...</translation>
    </message>
    <message>
        <source>Write a sheet to start a site from, with example doors and notes, and open it</source>
        <translation>写出一份含范例门与说明的表格作为新站点的起点，并打开它</translation>
    </message>
    <message>
        <source>E&amp;xport as-built...</source>
        <translation>汇出竣工表(&amp;X)...</translation>
    </message>
    <message>
        <source>Write the site as its readers were last sent it: a sheet that reads back as this site file</source>
        <translation>按各读卡机最后一次收到的内容写出站点：读回即为此站点文件的表格</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteTemplateDialog</name>
    <message>
        <source>Site files (*.csv);;All files (*)</source>
        <translation>站点文件 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Name the file to save the sheet in.</source>
        <translation>请填写存放表格的文件。</translation>
    </message>
    <message>
        <source>Cannot write &apos;%1&apos;: %2</source>
        <translation>无法写入“%1”：%2</translation>
    </message>
    <message>
        <source>New site from template</source>
        <translation>由范本新建站点</translation>
    </message>
    <message>
        <source>&amp;Language of the header:</source>
        <translation>表头语言(&amp;L)：</translation>
    </message>
    <message>
        <source>&amp;Save as:</source>
        <translation>另存为(&amp;S)：</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>浏览(&amp;B)...</translation>
    </message>
</context>
<context>
    <name>lanvor::SiteWindow</name>
    <message>
        <source>No door of this site is in a group</source>
        <translation>本站点没有门属于任何分组</translation>
    </message>
    <message>
        <source>No door is in group &apos;%1&apos;; the groups: %2</source>
        <translation>没有门属于分组“%1”；现有分组：%2</translation>
    </message>
    <message>
        <source>mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>install</source>
        <translation>安装位置</translation>
    </message>
    <message>
        <source>message</source>
        <translation>讯息</translation>
    </message>
    <message>
        <source>icon</source>
        <translation>图示</translation>
    </message>
    <message>
        <source>Open Site File</source>
        <translation>打开站点文件</translation>
    </message>
    <message>
        <source>Site files (*.csv *.txt *.tsv);;All files (*)</source>
        <translation>站点文件 (*.csv *.txt *.tsv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>sending</source>
        <translation>传送中</translation>
    </message>
    <message>
        <source>%1 after an apply of the file</source>
        <translation>套用文件后的 %1</translation>
    </message>
    <message>
        <source>%1 as last sent</source>
        <translation>上次传送给 %1 的内容</translation>
    </message>
    <message>
        <source>Never sent: %1</source>
        <translation>从未传送：%1</translation>
    </message>
    <message>
        <source>Not known (a send failed midway): %1</source>
        <translation>未知（传送中途失败）：%1</translation>
    </message>
    <message>
        <source>Nothing can be applied until the file is mended.</source>
        <translation>修正文件之前无法套用。</translation>
    </message>
    <message>
        <source>%1 of %2 doors to change</source>
        <translation>%2 个门中有 %1 个要变更</translation>
    </message>
    <message>
        <source>about %1 left</source>
        <translation>约剩 %1</translation>
    </message>
    <message>
        <source>cancelling after the line in flight</source>
        <translation>传送中的这一行送出后取消</translation>
    </message>
    <message>
        <source>Nothing to send: every door shows what the file wants.</source>
        <translation>没有要传送的：每个门都已显示文件所要的内容。</translation>
    </message>
    <message>
        <source>queued</source>
        <translation>排队中</translation>
    </message>
    <message>
        <source>%1:%2 checking</source>
        <translation>%1:%2 检查中</translation>
    </message>
    <message>
        <source>%1 reachable (%2 ms)</source>
        <translation>%1 可以连线（%2 毫秒）</translation>
    </message>
    <message>
        <source>%1 refused</source>
        <translation>%1 拒绝连线</translation>
    </message>
    <message>
        <source>%1 timed out</source>
        <translation>%1 连线逾时</translation>
    </message>
    <message>
        <source>%1 not found</source>
        <translation>找不到 %1</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1 失败：%2</translation>
    </message>
    <message>
        <source>Site — %1</source>
        <translation>站点：%1</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>站点</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>打开(&amp;O)...</translation>
    </message>
    <message>
        <source>Open a site file (Ctrl+O)</source>
        <translation>打开站点文件 (Ctrl+O)</translation>
    </message>
    <message>
        <source>No site file open</source>
        <translation>没有打开站点文件</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>筛选(&amp;F):</translation>
    </message>
    <message>
        <source>Door names and texts, or @group</source>
        <translation>门的名称与文字，或 @分组</translation>
    </message>
    <message>
        <source>Apply sends the marked cells: %1 %2 %3</source>
        <translation>套用时传送标示的栏位：%1 %2 %3</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>已变更</translation>
    </message>
    <message>
        <source>never sent</source>
        <translation>从未传送</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>This site file has errors; nothing is applied until they are mended.</source>
        <translation>这个站点文件有错误；修正之前不会套用任何内容。</translation>
    </message>
    <message>
        <source>Row</source>
        <translation>行</translation>
    </message>
    <message>
        <source>Column</source>
        <translation>栏</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>原因</translation>
    </message>
    <message>
        <source>Show what the file &amp;wants</source>
        <translation>显示文件所要的内容(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Buses:</source>
        <translation>通讯线路(&amp;B):</translation>
    </message>
    <message>
        <source>Apply &amp;changed</source>
        <translation>套用变更(&amp;C)</translation>
    </message>
    <message>
        <source>Apply &amp;selected</source>
        <translation>套用所选(&amp;S)</translation>
    </message>
    <message>
        <source>Send the selected doors what changed</source>
        <translation>传送所选的门的变更</translation>
    </message>
    <message>
        <source>C&amp;heck</source>
        <translation>检查(&amp;H)</translation>
    </message>
    <message>
        <source>Connect to every controller, send nothing</source>
        <translation>连线到每个控制器，不传送任何内容</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Stop after the line in flight (Esc)</source>
        <translation>传送中的这一行送出后停止 (Esc)</translation>
    </message>
    <message>
        <source>Enter or a double-click puts the door into the main window</source>
        <translation>按 Enter 或双击把这个门填入主视窗</translation>
    </message>
    <message>
        <source>The site file names icon files outside its folder:

%1

Open the site and read them?</source>
        <translation>站点文件指定了其文件夹之外的图示文件：

%1

要打开站点并读取它们吗？</translation>
    </message>
    <message>
        <source>Apply show&amp;n (1 door)</source>
        <translation>套用显示的 1 个门(&amp;N)</translation>
    </message>
    <message>
        <source>Apply show&amp;n (%1 doors)</source>
        <translation>套用显示的 %1 个门(&amp;N)</translation>
    </message>
    <message>
        <source>Send every door of the file what changed since it was last sent, the doors the filter hides included</source>
        <translation>传送文件中每个门自上次传送以来的变更，包括筛选隐藏的门</translation>
    </message>
    <message>
        <source>Send the doors the filter shows what changed</source>
        <translation>传送筛选显示的门的变更</translation>
    </message>
    <message>
        <source>%1 changed on disk, re-read at %2</source>
        <translation>%1 在磁盘上已变更，已于 %2 重新读取</translation>
    </message>
    <message>
        <source>The record of %1 changed on disk, re-read at %2</source>
        <translation>%1 的状态文件在磁盘上已变更，已于 %2 重新读取</translation>
    </message>
    <message>
        <source>%1 and its record re-read at %2</source>
        <translation>已于 %2 重新读取 %1 及其状态文件</translation>
    </message>
    <message>
        <source>%1 of %2 doors set, %3 failed</source>
        <translation>%2 个门中已设定 %1 个，%3 个失败</translation>
    </message>
    <message>
        <source>%1 of %2 doors set, %3 failed, %4 not started</source>
        <translation>%2 个门中已设定 %1 个，%3 个失败，%4 个未开始</translation>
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
        <translation>第 %1 个单元格，超出表头</translation>
    </message>
    <message>
        <source>the whole row</source>
        <translation>整行</translation>
    </message>
    <message>
        <source>the whole file</source>
        <translation>整个文件</translation>
    </message>
    <message>
        <source>Send takeover &apos;%1&apos; now?

Doors: %2
Controllers: %3</source>
        <translation>现在传送接管“%1”？

门：%2
控制器：%3</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; recorded; its doors show it already.</source>
        <translation>接管“%1”已记录；其门已显示该内容。</translation>
    </message>
    <message>
        <source>Takeovers ended; every door shows what the file wants.</source>
        <translation>接管已结束；每个门都已显示文件所要的内容。</translation>
    </message>
    <message>
        <source>E&amp;mergency...</source>
        <translation>紧急(&amp;M)...</translation>
    </message>
    <message>
        <source>One message on every door, or on a group&apos;s, now; the doors back as the file has them after (Ctrl+E)</source>
        <translation>立即在每个门（或某分组的门）上显示同一讯息；之后将门恢复为文件的内容（Ctrl+E）</translation>
    </message>
    <message>
        <source>&amp;Doors</source>
        <translation>门(&amp;D)</translation>
    </message>
    <message>
        <source>Schedu&amp;le</source>
        <translation>时间表(&amp;L)</translation>
    </message>
</context>
<context>
    <name>lanvor::StatusPanel</name>
    <message>
        <source>Traffic</source>
        <translation>通讯记录</translation>
    </message>
    <message>
        <source>Every line sent in this session (Ctrl+L)</source>
        <translation>本次执行以来送出的每一行指令 (Ctrl+L)</translation>
    </message>
    <message>
        <source>Code page of the texts on the wire</source>
        <translation>传送文字所用的代码页</translation>
    </message>
    <message>
        <source>Follow language (%1)</source>
        <translation>随语言切换（%1）</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>站点</translation>
    </message>
    <message>
        <source>Every door of a site file (Ctrl+O opens one)</source>
        <translation>站点文件的每个门（Ctrl+O 打开文件）</translation>
    </message>
</context>
<context>
    <name>lanvor::TakeoverBanner</name>
    <message>
        <source>Takeover &apos;%1&apos; on 1 door since %2</source>
        <translation>接管“%1”：1 个门，自 %2 起</translation>
    </message>
    <message>
        <source>Takeover &apos;%1&apos; on %2 doors since %3</source>
        <translation>接管“%1”：%2 个门，自 %3 起</translation>
    </message>
    <message>
        <source>%1, until %2</source>
        <translation>%1，至 %2</translation>
    </message>
    <message>
        <source>End takeover</source>
        <translation>结束接管</translation>
    </message>
    <message>
        <source>End every takeover in force and put the doors back as the site file has them</source>
        <translation>结束所有生效中的接管，并将门恢复为站点文件的内容</translation>
    </message>
    <message>
        <source>End the takeover and put its doors back as the site file has them</source>
        <translation>结束接管，并将其门恢复为站点文件的内容</translation>
    </message>
</context>
<context>
    <name>lanvor::TakeoverDialog</name>
    <message>
        <source>Icon for the takeover</source>
        <translation>接管用的图示</translation>
    </message>
    <message>
        <source>Icons and pictures (*.ico *.bmp *.png *.jpg *.jpeg *.gif);;All files (*)</source>
        <translation>图示和图片 (*.ico *.bmp *.png *.jpg *.jpeg *.gif);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Emergency takeover</source>
        <translation>紧急接管</translation>
    </message>
    <message>
        <source>&amp;Message:</source>
        <translation>讯息(&amp;M):</translation>
    </message>
    <message>
        <source>&amp;Title:</source>
        <translation>标题(&amp;T):</translation>
    </message>
    <message>
        <source>&amp;Install:</source>
        <translation>安装位置(&amp;I):</translation>
    </message>
    <message>
        <source>Mod&amp;e:</source>
        <translation>模式(&amp;E):</translation>
    </message>
    <message>
        <source>Unchanged</source>
        <translation>不变</translation>
    </message>
    <message>
        <source>0: No title</source>
        <translation>0：无标题</translation>
    </message>
    <message>
        <source>1: Text title</source>
        <translation>1：文字标题</translation>
    </message>
    <message>
        <source>2: Text and icon title</source>
        <translation>2：图示与文字标题</translation>
    </message>
    <message>
        <source>I&amp;con file:</source>
        <translation>图示文件(&amp;C):</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>浏览(&amp;B)...</translation>
    </message>
    <message>
        <source>Doors:</source>
        <translation>门：</translation>
    </message>
    <message>
        <source>&amp;All doors (%1)</source>
        <translation>所有门(&amp;A)（%1）</translation>
    </message>
    <message>
        <source>&amp;Group:</source>
        <translation>分组(&amp;G):</translation>
    </message>
    <message>
        <source>The &amp;selected rows (%1)</source>
        <translation>所选的行(&amp;S)（%1）</translation>
    </message>
    <message>
        <source>Lasts:</source>
        <translation>持续：</translation>
    </message>
    <message>
        <source>&amp;Until ended</source>
        <translation>直到结束(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;For</source>
        <translation>持续(&amp;F)</translation>
    </message>
    <message>
        <source> minutes</source>
        <translation> 分钟</translation>
    </message>
    <message>
        <source>Until &amp;date and time</source>
        <translation>直到指定日期时间(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>名称(&amp;N):</translation>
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
        <translation>接管需要一个名称。</translation>
    </message>
    <message>
        <source>Cannot open icon file &apos;%1&apos;.</source>
        <translation>无法打开图示文件“%1”。</translation>
    </message>
    <message>
        <source>Cannot read picture &apos;%1&apos;: %2</source>
        <translation>无法读取图片“%1”：%2</translation>
    </message>
    <message>
        <source>Give a message, a title, an install text, a mode or an icon.</source>
        <translation>请给出讯息、标题、安装位置文字、模式或图示。</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>No door is chosen.</source>
        <translation>未选择任何门。</translation>
    </message>
    <message>
        <source>A takeover lasts at least a minute.</source>
        <translation>接管至少持续一分钟。</translation>
    </message>
    <message>
        <source>The end has passed already.</source>
        <translation>结束时间已过。</translation>
    </message>
</context>
<context>
    <name>lanvor::TfrmMain</name>
    <message>
        <source>Sending icon: segment %1 of 8</source>
        <translation>正在传送图示：第 %1 段，共 8 段</translation>
    </message>
    <message>
        <source>Clear title</source>
        <translation>清除标题</translation>
    </message>
    <message>
        <source>Clear installation text</source>
        <translation>清除安装位置</translation>
    </message>
    <message>
        <source>Clear message</source>
        <translation>清除讯息</translation>
    </message>
    <message>
        <source>Disconnected from %1 at %2</source>
        <translation>已于 %2 与 %1 断开连线</translation>
    </message>
    <message>
        <source>Connection to %1 reset at %2</source>
        <translation>与 %1 的连线于 %2 被重置</translation>
    </message>
    <message>
        <source>Connection closed by %1 at %2</source>
        <translation>%1 于 %2 关闭了连线</translation>
    </message>
    <message>
        <source>Title icon</source>
        <translation>标题图示</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Installation text</source>
        <translation>安装位置</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>讯息</translation>
    </message>
    <message>
        <source>Short message</source>
        <translation>简讯</translation>
    </message>
    <message>
        <source>Not connected: nothing was sent</source>
        <translation>未连线：没有送出任何内容</translation>
    </message>
    <message>
        <source>Looking up %1</source>
        <translation>正在查询 %1</translation>
    </message>
    <message>
        <source>Connecting to %1:%2</source>
        <translation>正在连线到 %1:%2</translation>
    </message>
    <message>
        <source>Connected to %1:%2</source>
        <translation>已连线到 %1:%2</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连线</translation>
    </message>
    <message>
        <source>Settings will not be saved: %1 cannot be written</source>
        <translation>设定不会被保存：无法写入 %1</translation>
    </message>
    <message>
        <source>They will show as ? on the reader. Send anyway?</source>
        <translation>它们在读卡机上会显示为 ?。仍要送出吗？</translation>
    </message>
    <message>
        <source>%1 carries them: choose it in the code page list below the window.</source>
        <translation>%1 可以传送它们：请在窗口下方的代码页列表中选取。</translation>
    </message>
    <message>
        <source>Nothing was sent</source>
        <translation>没有送出任何内容</translation>
    </message>
    <message>
        <source>%1 sent to %2 %3/%4, %5</source>
        <translation>%1已送至 %2 %3/%4，%5</translation>
    </message>
    <message>
        <source>the reader shows icons only in the &quot;%1&quot; mode</source>
        <translation>读卡机只在“%1”模式下显示图示</translation>
    </message>
    <message>
        <source>Connected to %1; press Connect for %2</source>
        <translation>已连线到 %1；要改送至 %2，请按连线</translation>
    </message>
    <message>
        <source>%1; press Connect for %2</source>
        <translation>%1；要改送至 %2，请按连线</translation>
    </message>
</context>
<context>
    <name>lanvor::TrafficRecorder</name>
    <message>
        <source>%1, controller %2, reader %3, to %4:%5</source>
        <translation>%1，控制器 %2，读卡机 %3，送至 %4:%5</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Reader</source>
        <translation>读卡机</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>指令</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>字节</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>主机</translation>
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
        <translation>通讯记录另存为</translation>
    </message>
    <message>
        <source>Traffic logs (*.jsonl);;All files (*)</source>
        <translation>通讯记录 (*.jsonl);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation>通讯记录</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>Copy the selected lines, or all of them, as JSON Lines</source>
        <translation>以 JSON Lines 格式复制选取的行，未选取时复制全部</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>另存为(&amp;A)...</translation>
    </message>
    <message>
        <source>Save every line as JSON Lines</source>
        <translation>将所有行保存为 JSON Lines 文件</translation>
    </message>
    <message>
        <source>Cannot save the traffic to &apos;%1&apos;: %2</source>
        <translation>无法把通讯记录保存到“%1”：%2</translation>
    </message>
    <message>
        <source>Copied 1 line</source>
        <translation>已复制 1 行</translation>
    </message>
    <message>
        <source>Copied %1 lines</source>
        <translation>已复制 %1 行</translation>
    </message>
</context>
</TS>
