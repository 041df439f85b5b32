<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>ByteCounter</name>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Install</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), 1 byte will be cut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), %5 bytes will be cut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), 1 byte will be cut: the last character will be cut in half</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 / %3 bytes (%4), %5 bytes will be cut: the last character will be cut in half</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrafficLogFile</name>
    <message>
        <source>cannot open log file &apos;%1&apos;: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot write log file &apos;%1&apos;: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::DesktopIconFileDialog</name>
    <message>
        <source>Icon files (*.ico);;Pictures (*.png *.bmp *.gif *.jpg *.jpeg *.svg);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icon files (*.ico)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::ErrorExplanation</name>
    <message>
        <source>the connection was refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the controller did not answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the host cannot be reached</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the network cannot be reached</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the host is down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the network is down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the controller closed or reset the connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the connection was aborted on this computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this computer refused access to the network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the address cannot be used from this computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this computer ran out of network buffers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such host is known</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name service did not answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>error %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type the controller&apos;s address or host name into Remote Host.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The port &quot;%1&quot; is not a number: type the controller&apos;s port, such as 5001.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not find %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection to %1 was lost: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not connect to %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::IconChoice</name>
    <message>
        <source>&quot;%1&quot; is not an icon file or a picture. Send its bytes as a title icon anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read the picture &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::IconUploadCancel</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icon upload cancelled after segment %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::PictureDialog</name>
    <message>
        <source>Title Icon from a Picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2 x %3 pixels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Threshold:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Dither</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In&amp;vert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as &amp;icon...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved as %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write the icon file &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::PictureReading</name>
    <message>
        <source>SVG pictures cannot be drawn in this program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a valid SVG picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the SVG picture has no size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a file that can be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::StatusPanel</name>
    <message>
        <source>Traffic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every line sent in this session (Ctrl+L)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code page of the texts on the wire</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::TfrmMain</name>
    <message>
        <source>Sending icon: segment %1 of 8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 character cannot be sent in %1 and will show as ?. Send anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 characters cannot be sent in %2 and will show as ?. Send anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear installation text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected from %1 at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection to %1 reset at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection closed by %1 at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installation text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Short message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not connected: nothing was sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 sent to %2/%3, %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking up %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting to %1:%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected to %1:%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::TrafficRecorder</name>
    <message>
        <source>%1, controller %2, reader %3, to %4:%5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>lanvor::TrafficWindow</name>
    <message>
        <source>Save Traffic As</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Traffic logs (*.jsonl);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy the selected lines, or all of them, as JSON Lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save every line as JSON Lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot save the traffic to &apos;%1&apos;: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
