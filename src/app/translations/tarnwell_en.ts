<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Chart</name>
    <message>
        <source>无数据</source>
        <translation>No data</translation>
    </message>
</context>
<context>
    <name>LedgerReader</name>
    <message>
        <source>没有这个记录库：%1</source>
        <translation>No ledger at %1</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>端口号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;SimSun&apos;; font-size:9pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;清空文本框中的内容&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Clear the log&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>清空接收</source>
        <translation>Clear log</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;保存文本框中的内容&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Save the log to a text file&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>保存接收</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>固件：</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;勾选后将会擦除用户区Flash内容，例如SSID，KEY等。为避免程序运行未知风险，建议勾选。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Erases the user area of the flash, such as the SSID and the key. Recommended, so that the new firmware does not run into unknown settings.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>擦除Flash</source>
        <translation>Erase flash</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;程序下载进度条&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Download progress&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;选择更新固件所在路径&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Choose the firmware image&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;固件下载&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Download the firmware into the chip&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>请先打开串口！
</source>
        <translation>Open the port first!
</translation>
    </message>
    <message>
        <source>Choose a HEX file</source>
        <translation>Choose a firmware image</translation>
    </message>
    <message>
        <source>HEX (*.*)</source>
        <translation>Firmware (*.*)</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>All File (*.*);;Txt File (*.txt)</source>
        <translation>All files (*.*);;Text files (*.txt)</translation>
    </message>
    <message>
        <source>无法将接收内容保存到 %1：%2</source>
        <translation>Cannot save the log to %1: %2</translation>
    </message>
    <message>
        <source>查找：</source>
        <translation>Find:</translation>
    </message>
    <message>
        <source>在接收区中查找（回车：下一个，Shift+回车：上一个，Esc：关闭）</source>
        <translation>Find in the log (Enter: next, Shift+Enter: previous, Esc: close)</translation>
    </message>
    <message>
        <source>查找上一个匹配</source>
        <translation>Go to the previous match</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>查找下一个匹配</source>
        <translation>Go to the next match</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>发送到芯片的一行（回车发送，上/下键翻看历史）</source>
        <translation>A line for the chip (Enter sends it, Up/Down walk the history)</translation>
    </message>
    <message>
        <source>发送到芯片，回车发送</source>
        <translation>Send to the chip: type, then Enter</translation>
    </message>
    <message>
        <source>每行发送后附加的行尾</source>
        <translation>The line end sent after each line</translation>
    </message>
    <message>
        <source>无行尾</source>
        <translation>No line end</translation>
    </message>
    <message>
        <source>每行前显示接收时间 [时:分:秒.毫秒]</source>
        <translation>Start each line with the time it arrived [hh:mm:ss.zzz]</translation>
    </message>
    <message>
        <source>时间戳</source>
        <translation>Timestamps</translation>
    </message>
    <message>
        <source>以十六进制显示接收的字节：偏移、16 个字节、ASCII</source>
        <translation>Show the received bytes as a hex dump: offset, 16 bytes, ASCII</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud:</translation>
    </message>
    <message>
        <source>串口终端的波特率（下次打开串口时生效）</source>
        <translation>The console&apos;s speed (used when the port is opened next)</translation>
    </message>
    <message>
        <source>未选择固件：请先在“固件”中选择或输入固件文件。
</source>
        <translation>No firmware image is chosen: choose or type one under Firmware first.
</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>无法将设置保存到 %1：%2</source>
        <translation>Cannot save the settings to %1: %2</translation>
    </message>
    <message>
        <source>读取设置</source>
        <translation>Read settings</translation>
    </message>
    <message>
        <source>无法读取设置文件 %1：%2。该文件将保持原样。</source>
        <translation>Cannot read the settings file %1: %2. It is left as it is.</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>生产视图(&amp;P)...</source>
        <translation>&amp;Production view...</translation>
    </message>
    <message>
        <source>设置已锁定（[station] Locked=1）：此文件夹只由生产视图烧录；如需在此下载，请以 --unlock 启动。
</source>
        <translation>Settings locked ([station] Locked=1): boards in this folder are flashed by the production view only; to download here, start the window with --unlock.
</translation>
    </message>
    <message>
        <source>设置 [station] Locked=%1 无法识别，按已锁定处理（Locked=1 锁定，Locked=0 不锁定）
</source>
        <translation>Settings: [station] Locked=%1 is not understood and taken as locked (Locked=1 locks, Locked=0 does not)
</translation>
    </message>
    <message>
        <source>发送行最多容纳 %1 个字符：粘贴的文字只保留了前 %1 个，其余未发送。
</source>
        <translation>The send line holds at most %1 characters: only the first %1 of the pasted text were kept; the rest is not sent.
</translation>
    </message>
    <message>
        <source>控制台已把 %1 借给 %2，用完后收回
</source>
        <translation>Console lent %1 to %2; it takes the port back when that is done
</translation>
    </message>
    <message>
        <source>%1 已收回，控制台继续
</source>
        <translation>%1 is back; the console goes on
</translation>
    </message>
    <message>
        <source>串口已借出，输入的文字未发送
</source>
        <translation>Typed text not sent: the port is lent
</translation>
    </message>
    <message>
        <source>控制台已关闭：生产视图将烧录 %1
</source>
        <translation>Console closed: the production view flashes %1
</translation>
    </message>
    <message>
        <source>生产视图正在烧录 %1，控制台不能打开它。
</source>
        <translation>The production view is flashing %1; the console cannot open it.
</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>… %1未显示；全部内容都在日志文件中</source>
        <translation>… %1 not shown; all of it is in the log file</translation>
    </message>
    <message>
        <source>… %1未显示</source>
        <translation>… %1 not shown</translation>
    </message>
    <message>
        <source>生产记录(&amp;R)...</source>
        <translation>Production &amp;records...</translation>
    </message>
    <message numerus="yes">
        <source>%n 个匹配</source>
        <translation>
            <numerusform>%n match</numerusform>
            <numerusform>%n matches</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n+ 个匹配</source>
        <translation>
            <numerusform>%n+ match</numerusform>
            <numerusform>%n+ matches</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RecordsView</name>
    <message>
        <source>Tarnwell 生产记录</source>
        <translation>Tarnwell production records</translation>
    </message>
    <message>
        <source>分组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>板数</source>
        <translation>Boards</translation>
    </message>
    <message>
        <source>尝试</source>
        <translation>Attempts</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>一次通过率</source>
        <translation>First-pass yield</translation>
    </message>
    <message>
        <source>每小时块数</source>
        <translation>Boards/h</translation>
    </message>
    <message>
        <source>sqlite:文件 或 postgresql://主机/库</source>
        <translation>sqlite:FILE or postgresql://HOST/DATABASE</translation>
    </message>
    <message>
        <source>记录库：</source>
        <translation>Ledger:</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>until</translation>
    </message>
    <message>
        <source>时间范围：</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>station</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>port</translation>
    </message>
    <message>
        <source>批次</source>
        <translation>lot</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>operator</translation>
    </message>
    <message>
        <source>固件</source>
        <translation>image</translation>
    </message>
    <message>
        <source>日</source>
        <translation>day</translation>
    </message>
    <message>
        <source>小时</source>
        <translation>hour</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>分组：</source>
        <translation>Group by:</translation>
    </message>
    <message>
        <source>一次通过率（按分组）</source>
        <translation>First-pass yield by group</translation>
    </message>
    <message>
        <source>失败原因</source>
        <translation>Failure causes</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>请填写记录库。</source>
        <translation>Enter a ledger.</translation>
    </message>
    <message>
        <source>时间范围的结束早于开始。</source>
        <translation>The range ends before it starts.</translation>
    </message>
    <message>
        <source>正在读取记录库…</source>
        <translation>Reading the ledger…</translation>
    </message>
    <message>
        <source>已取消。</source>
        <translation>Cancelled.</translation>
    </message>
    <message>
        <source>尝试次数：%1</source>
        <translation>Attempts: %1</translation>
    </message>
    <message>
        <source>板数 %1 · 通过 %2 · 失败 %3 · 一次通过率 %4 · 每小时 %5 块</source>
        <translation>Boards %1 · passed %2 · failed %3 · first-pass yield %4 · %5 boards per hour</translation>
    </message>
    <message numerus="yes">
        <source> · %n 块板子无应答</source>
        <translation>
            <numerusform> · %n board never answered</numerusform>
            <numerusform> · %n boards never answered</numerusform>
        </translation>
    </message>
    <message>
        <source>每天通过的板</source>
        <translation>Boards passed per day</translation>
    </message>
    <message>
        <source>每个钟点通过的板</source>
        <translation>Boards passed per clock hour</translation>
    </message>
</context>
<context>
    <name>RunCharts</name>
    <message>
        <source>每小时块数</source>
        <translation>Boards per hour</translation>
    </message>
    <message>
        <source>一次通过率</source>
        <translation>First-pass yield</translation>
    </message>
</context>
<context>
    <name>StationForm</name>
    <message>
        <source>选择固件</source>
        <translation>Choose firmware</translation>
    </message>
    <message>
        <source>固件：</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>勾选的端口会被烧录</source>
        <translation>Ticked ports are flashed</translation>
    </message>
    <message>
        <source>端口（通配）：</source>
        <translation>Ports (glob):</translation>
    </message>
    <message>
        <source>擦除Flash</source>
        <translation>Erase flash</translation>
    </message>
    <message>
        <source>失败时降速重试</source>
        <translation>Retry slower on failure</translation>
    </message>
    <message>
        <source>升级波特率：</source>
        <translation>Upgrade baud rate:</translation>
    </message>
    <message>
        <source>烧录后控制台应出现的文字（可选）</source>
        <translation>Text the console shows once the board has booted (optional)</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>等待：</source>
        <translation>Wait:</translation>
    </message>
    <message>
        <source>启动标志：</source>
        <translation>Boot text:</translation>
    </message>
    <message>
        <source>sqlite:文件 或 postgresql://主机/库（可选）</source>
        <translation>sqlite:FILE or postgresql://host/db (optional)</translation>
    </message>
    <message>
        <source>每块板一行 JSON（可选）</source>
        <translation>One JSON line per board (optional)</translation>
    </message>
    <message>
        <source>报告文件：</source>
        <translation>Report file:</translation>
    </message>
    <message>
        <source>记录库：</source>
        <translation>Ledger:</translation>
    </message>
    <message>
        <source>批次：</source>
        <translation>Lot:</translation>
    </message>
    <message>
        <source>操作员：</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>无法保存设置到 %1：%2</source>
        <translation>Settings not saved to %1: %2</translation>
    </message>
    <message>
        <source>固件 (*.img *.fls);;所有文件 (*)</source>
        <translation>Firmware (*.img *.fls);;All files (*)</translation>
    </message>
</context>
<context>
    <name>StationRun</name>
    <message>
        <source>报告文件缺少部分记录（见上文）。</source>
        <translation>The report file lacks some lines (see above).</translation>
    </message>
    <message numerus="yes">
        <source>%n 条记录既未写入记录库，也未写入暂存文件 %1（见上文）。</source>
        <translation>
            <numerusform>%n board record is lost: in neither the ledger nor the spool %1 (see above).</numerusform>
            <numerusform>%n board records are lost: in neither the ledger nor the spool %1 (see above).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 条记录只在暂存文件 %1 中，未写入记录库；“tarnwell-cli ledger sync” 可将其送出。</source>
        <translation>
            <numerusform>%n board record is only in the spool %1, not in the ledger; &apos;tarnwell-cli ledger sync&apos; sends it.</numerusform>
            <numerusform>%n board records are only in the spool %1, not in the ledger; &apos;tarnwell-cli ledger sync&apos; sends them.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StationTile</name>
    <message>
        <source>烧录中</source>
        <translation>flashing</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>passed</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>未启动</source>
        <translation>not booted</translation>
    </message>
    <message>
        <source>已跳过</source>
        <translation>skipped</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>interrupted</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>等待板子</source>
        <translation>waiting for a board</translation>
    </message>
    <message>
        <source>等待引导程序</source>
        <translation>waiting for the bootloader</translation>
    </message>
    <message>
        <source>等待启动</source>
        <translation>waiting for the boot text</translation>
    </message>
    <message>
        <source>%1 · 剩 %2 秒</source>
        <translation>%1 · %2 s left</translation>
    </message>
    <message>
        <source>端口忙</source>
        <translation>busy</translation>
    </message>
    <message>
        <source>端口被另一个程序占用，空闲后自动重试</source>
        <translation>another program holds the port; tried again once it is free</translation>
    </message>
    <message>
        <source>失败，原因未归类（点击查看详情）</source>
        <translation>Failed for a reason without a name (click for the details)</translation>
    </message>
</context>
<context>
    <name>StationView</name>
    <message>
        <source>Tarnwell 生产视图</source>
        <translation>Tarnwell production view</translation>
    </message>
    <message>
        <source>设置已锁定（Locked=1），只能开始和停止。</source>
        <translation>The settings are locked (Locked=1): only Start and Stop.</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>未选择固件：请先选择固件文件。</source>
        <translation>No firmware chosen: choose the firmware file first.</translation>
    </message>
    <message>
        <source>未填写端口：请填写端口的通配，如 /dev/ttyUSB*。</source>
        <translation>No ports: enter a glob for them, such as /dev/ttyUSB*.</translation>
    </message>
    <message>
        <source>无法开始：%1</source>
        <translation>Cannot start: %1</translation>
    </message>
    <message>
        <source>正在等待 %1 上的板子。</source>
        <translation>Waiting for boards on %1.</translation>
    </message>
    <message>
        <source>已停止。</source>
        <translation>Stopped.</translation>
    </message>
    <message>
        <source>已烧录 0 · 失败 0</source>
        <translation>Flashed 0 · failed 0</translation>
    </message>
    <message>
        <source>每小时 %1 块</source>
        <translation>%1 boards per hour</translation>
    </message>
    <message>
        <source>每小时块数：—</source>
        <translation>boards per hour: —</translation>
    </message>
    <message>
        <source>已烧录 %1 · 失败 %2 · 一次通过率 %3 · %4 · 用时 %5</source>
        <translation>Flashed %1 · failed %2 · first-pass yield %3 · %4 · running %5</translation>
    </message>
    <message>
        <source> · 板数 %1 · 尝试 %2</source>
        <translation> · boards %1 · attempts %2</translation>
    </message>
    <message numerus="yes">
        <source> · %n 块板子无应答</source>
        <translation>
            <numerusform> · %n board never answered</numerusform>
            <numerusform> · %n boards never answered</numerusform>
        </translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>记录库的文件夹 %1 不存在</source>
        <translation>the ledger&apos;s folder %1 does not exist</translation>
    </message>
    <message>
        <source>记录库的主机 %1 无法解析</source>
        <translation>the ledger&apos;s host %1 does not resolve</translation>
    </message>
    <message>
        <source>固件</source>
        <translation>the image</translation>
    </message>
    <message>
        <source>报告文件</source>
        <translation>the report</translation>
    </message>
    <message>
        <source>记录库</source>
        <translation>the ledger</translation>
    </message>
    <message>
        <source>暂存文件</source>
        <translation>the spool</translation>
    </message>
    <message>
        <source>端口“%1”包含%2 %3：它会被当作端口烧录</source>
        <translation>the ports &apos;%1&apos; match %2 %3: it would be flashed as a port</translation>
    </message>
    <message>
        <source>报告文件 %1 的文件夹不存在</source>
        <translation>the folder of the report file %1 does not exist</translation>
    </message>
    <message>
        <source>正在关闭主窗口的控制台……</source>
        <translation>Closing the main window&apos;s console…</translation>
    </message>
    <message>
        <source>暂存的记录已全部送入记录库。</source>
        <translation>The records kept in the spool are all in the ledger now.</translation>
    </message>
    <message numerus="yes">
        <source>记录库暂时无法连接：%n 条记录暂存在 %1，记录库恢复后会自动送出。</source>
        <translation>
            <numerusform>The ledger cannot be reached: %n record is kept in %1 and will be sent when the ledger is back.</numerusform>
            <numerusform>The ledger cannot be reached: %n records are kept in %1 and will be sent when the ledger is back.</numerusform>
        </translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>%1 的跟踪文件不完整：%2</source>
        <translation>The trace of %1 is not whole: %2</translation>
    </message>
    <message>
        <source>%1 的报告行未能写入 %2：%3</source>
        <translation>Cannot write the report line of %1 to %2: %3</translation>
    </message>
    <message>
        <source>记录库 %1 未收下工位 %2 的运行时段，其每小时块数缺少这段时间：%3</source>
        <translation>The ledger %1 did not keep the run of station %2, so its boards per hour lack that time: %3</translation>
    </message>
    <message>
        <source>无法向记录库 %1 查询 %2 是否已烧录，因此照常烧录：%3</source>
        <translation>Cannot ask the ledger %1 whether %2 is flashed already, so it is flashed: %3</translation>
    </message>
    <message>
        <source>记录库 %1 未收下这条记录，已暂存在 %2，记录库恢复后会自动送出。原因：%3</source>
        <translation>The ledger %1 did not take the record: it is kept in %2 and sent when the ledger is back. Why: %3</translation>
    </message>
    <message>
        <source>这块板的记录丢失了：记录库 %1 未收下（%2），暂存文件 %3 也未收下（%4）</source>
        <translation>The board&apos;s record is lost: the ledger %1 did not take it (%2), nor did the spool %3 (%4)</translation>
    </message>
    <message>
        <source>暂存在 %1 的记录未能送出：%2</source>
        <translation>The records kept in %1 were not sent: %2</translation>
    </message>
    <message numerus="yes">
        <source>暂存在 %1 的 %n 条记录已送入记录库。</source>
        <translation>
            <numerusform>%n record kept in %1 sent to the ledger.</numerusform>
            <numerusform>%n records kept in %1 sent to the ledger.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>暂存文件中有 %n 条记录属于另一个记录库；对那个记录库运行“tarnwell-cli ledger sync”可将其送出。</source>
        <translation>
            <numerusform>%n record for another ledger waits in the spool; &apos;tarnwell-cli ledger sync&apos; with that ledger sends it.</numerusform>
            <numerusform>%n records for another ledger wait in the spool; &apos;tarnwell-cli ledger sync&apos; with that ledger sends them.</numerusform>
        </translation>
    </message>
    <message>
        <source>无法读取暂存文件 %1：%2</source>
        <translation>Cannot read the spool %1: %2</translation>
    </message>
    <message>
        <source>暂存文件 %1 已损坏（%2）：连同其中的记录另存为 %3，并新建暂存文件</source>
        <translation>The spool %1 is damaged (%2): it is set aside as %3 with the records it held, and a new spool starts</translation>
    </message>
    <message>
        <source>固件 %1 不存在</source>
        <translation>The firmware %1 does not exist</translation>
    </message>
    <message>
        <source>固件 %1 是文件夹，不是文件</source>
        <translation>The firmware %1 is a folder, not a file</translation>
    </message>
    <message>
        <source>固件 %1 是空文件</source>
        <translation>The firmware %1 is empty</translation>
    </message>
    <message>
        <source>固件 %1 太大：%2 字节，最多 %3 字节</source>
        <translation>The firmware %1 is too large: %2 bytes, at most %3</translation>
    </message>
    <message>
        <source>固件 %1 不是普通文件（是管道或设备？）</source>
        <translation>The firmware %1 is not a regular file (a pipe or a device?)</translation>
    </message>
    <message>
        <source>端口通配 %1 以文件夹结尾，不指向任何端口</source>
        <translation>The ports %1 name no port: the pattern ends with a folder</translation>
    </message>
    <message>
        <source>端口通配 %1 中的 %2 不是有效的通配（缺少“]”）</source>
        <translation>The ports %1: &apos;%2&apos; is not a valid pattern (an unclosed &apos;[&apos;)</translation>
    </message>
    <message>
        <source>端口通配 %1：通配符只能用在路径的最后一段</source>
        <translation>The ports %1: wildcards may stand in the last part of the path only</translation>
    </message>
    <message>
        <source>端口通配 %1：文件夹 %2 不存在</source>
        <translation>The ports %1: the folder %2 does not exist</translation>
    </message>
    <message>
        <source>不支持升级波特率 %1；可选：%2</source>
        <translation>The upgrade speed %1 is not supported; supported: %2</translation>
    </message>
    <message>
        <source>无法打开报告文件 %1：%2</source>
        <translation>Cannot open the report file %1: %2</translation>
    </message>
    <message>
        <source>固件 %1 无法读取：%2</source>
        <translation>The firmware %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>不支持“?”之后的选项</source>
        <translation>options after &apos;?&apos; are not supported</translation>
    </message>
    <message>
        <source>缺少数据库名</source>
        <translation>no database name</translation>
    </message>
    <message>
        <source>数据库名中有“/”</source>
        <translation>&apos;/&apos; in the database name</translation>
    </message>
    <message>
        <source>主机中的“[”没有闭合</source>
        <translation>unclosed &apos;[&apos; in the host</translation>
    </message>
    <message>
        <source>主机后面有多余的文字</source>
        <translation>unexpected text after the host</translation>
    </message>
    <message>
        <source>缺少主机</source>
        <translation>no host</translation>
    </message>
    <message>
        <source>端口不是 1 到 65535 之间的数</source>
        <translation>the port is not a number from 1 to 65535</translation>
    </message>
    <message>
        <source>端口“%1”不是 1 到 65535 之间的数</source>
        <translation>the port &apos;%1&apos; is not a number from 1 to 65535</translation>
    </message>
    <message>
        <source>用户名中的百分号转义无效</source>
        <translation>bad percent escape in the user</translation>
    </message>
    <message>
        <source>密码中的百分号转义无效</source>
        <translation>bad percent escape in the password</translation>
    </message>
    <message>
        <source>主机中的百分号转义无效</source>
        <translation>bad percent escape in the host</translation>
    </message>
    <message>
        <source>数据库名中的百分号转义无效</source>
        <translation>bad percent escape in the database name</translation>
    </message>
    <message>
        <source>记录库地址为空</source>
        <translation>The ledger URL is empty</translation>
    </message>
    <message>
        <source>记录库地址 sqlite: 缺少文件路径，例如 sqlite:records.sqlite</source>
        <translation>The ledger URL sqlite: needs a file path, as in sqlite:records.sqlite</translation>
    </message>
    <message>
        <source>不支持记录库地址的协议“%1:”；可用 sqlite:路径、文件路径或 postgresql://[用户[:密码]@]主机[:端口]/库名</source>
        <translation>The ledger URL scheme &apos;%1:&apos; is not supported; use sqlite:PATH, a file path or postgresql://[user[:password]@]host[:port]/dbname</translation>
    </message>
    <message>
        <source>记录库地址无效：%1（postgresql://[用户[:密码]@]主机[:端口]/库名）</source>
        <translation>Invalid ledger URL: %1 (postgresql://[user[:password]@]host[:port]/dbname)</translation>
    </message>
    <message>
        <source>记录库 %1 秒内没有应答</source>
        <translation>no answer within %1 s</translation>
    </message>
    <message>
        <source>记录库应答之前，运行已被停止</source>
        <translation>the run was stopped before the ledger answered</translation>
    </message>
    <message>
        <source>一块板</source>
        <translation>a board</translation>
    </message>
    <message>
        <source>%1（端口 %2，开始于 %3）的记录仍留在暂存文件中：%4</source>
        <translation>the record of %1 on %2 at %3 stays in the spool: %4</translation>
    </message>
    <message>
        <source>；</source>
        <comment>between two rows</comment>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>Translation</name>
    <message>
        <source>zh</source>
        <translation>en</translation>
    </message>
</context>
</TS>
