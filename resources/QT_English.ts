<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AboutDlg</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>软件版本：</source>
        <translation>SoftWare Version:</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>DiagnosticReport</name>
    <message>
        <source>不存在</source>
        <translation>absent</translation>
    </message>
    <message>
        <source>最新</source>
        <translation>up to date</translation>
    </message>
    <message>
        <source>已过期</source>
        <translation>outdated</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>，正在使用</source>
        <translation>, in use</translation>
    </message>
    <message>
        <source>，只读（文件夹不接受新副本）</source>
        <translation>, read-only (the folder takes no new copy)</translation>
    </message>
    <message>
        <source>，%1 字节，MD5 %2</source>
        <translation>, %1 bytes, MD5 %2</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
    <message>
        <source>无法判断</source>
        <translation>cannot be told</translation>
    </message>
    <message>
        <source>%1 诊断报告</source>
        <translation>%1 diagnostic report</translation>
    </message>
    <message>
        <source>生成时间：%1</source>
        <translation>Made: %1</translation>
    </message>
    <message>
        <source>[启动器]</source>
        <translation>[Launcher]</translation>
    </message>
    <message>
        <source>版本：%1（%2）</source>
        <translation>Version: %1 (%2)</translation>
    </message>
    <message>
        <source>构建：%1，%2</source>
        <translation>Build: %1, %2</translation>
    </message>
    <message>
        <source>插件文件夹：%1</source>
        <translation>Plug-in folders: %1</translation>
    </message>
    <message>
        <source>无（所用插件均已编入程序）</source>
        <translation>none (the plug-ins in use are built into the program)</translation>
    </message>
    <message>
        <source>程序：%1</source>
        <translation>Program: %1</translation>
    </message>
    <message>
        <source>[系统]</source>
        <translation>[System]</translation>
    </message>
    <message>
        <source>系统：%1（内核 %2 %3）</source>
        <translation>System: %1 (kernel %2 %3)</translation>
    </message>
    <message>
        <source>架构：系统 %1，启动器 %2 位（%3）</source>
        <translation>Architecture: system %1, launcher %2-bit (%3)</translation>
    </message>
    <message>
        <source>区域设置：%1（界面语言偏好：%2）</source>
        <translation>Locale: %1 (preferred interface languages: %2)</translation>
    </message>
    <message>
        <source>显示：</source>
        <translation>Display:</translation>
    </message>
    <message>
        <source>[文件夹]</source>
        <translation>[Folders]</translation>
    </message>
    <message>
        <source>文档：%1</source>
        <translation>Documents: %1</translation>
    </message>
    <message>
        <source>重定向：%1；网络位置：%2；云同步文件夹：%3</source>
        <translation>redirected: %1; network location: %2; cloud folder: %3</translation>
    </message>
    <message>
        <source>文件系统：%1；可用空间：%2 字节；只读：%3</source>
        <translation>file system: %1; free: %2 bytes; read-only: %3</translation>
    </message>
    <message>
        <source>提取文件夹：%1</source>
        <translation>Extraction folder: %1</translation>
    </message>
    <message>
        <source>备用文件夹：%1</source>
        <translation>Fallback folder: %1</translation>
    </message>
    <message>
        <source>安装的工具文件夹：%1</source>
        <translation>Installation's tools folder: %1</translation>
    </message>
    <message>
        <source>（不存在）</source>
        <translation> (not there)</translation>
    </message>
    <message>
        <source>安装的工具：%1</source>
        <translation>Installation's tool: %1</translation>
    </message>
    <message>
        <source>可用（与内置程序相同）</source>
        <translation>usable (the same as the bundled tool)</translation>
    </message>
    <message>
        <source>不使用：其他帐户可以更改它</source>
        <translation>not used: another account can change it</translation>
    </message>
    <message>
        <source>不使用：与内置程序不同</source>
        <translation>not used: differs from the bundled tool</translation>
    </message>
    <message>
        <source>日志：%1</source>
        <translation>Log: %1</translation>
    </message>
    <message>
        <source>[程序副本]</source>
        <translation>[Copies]</translation>
    </message>
    <message>
        <source>%1（内置 MD5 %2）</source>
        <translation>%1 (bundled MD5 %2)</translation>
    </message>
    <message>
        <source>未知代码 %1</source>
        <translation>unknown code %1</translation>
    </message>
    <message>
        <source>尚未选择</source>
        <translation>not chosen yet</translation>
    </message>
    <message>
        <source>本版本的设置记录（%1）</source>
        <translation>this version&apos;s settings record (%1)</translation>
    </message>
    <message>
        <source>较早版本的设置记录</source>
        <translation>an earlier version&apos;s settings record</translation>
    </message>
    <message>
        <source>系统区域设置（未保存选择）</source>
        <translation>the system locale (no choice stored)</translation>
    </message>
    <message>
        <source>本次运行中通过菜单切换</source>
        <translation>switched with the menu in this run</translation>
    </message>
    <message>
        <source>[语言]</source>
        <translation>[Language]</translation>
    </message>
    <message>
        <source>语言：%1；来源：%2</source>
        <translation>Language: %1; from: %2</translation>
    </message>
    <message>
        <source>[最近的事件]（最多 %1 行）</source>
        <translation>[Recent events] (at most %1 lines)</translation>
    </message>
    <message>
        <source>（未读取：其他帐户可以更改日志所在的文件夹）</source>
        <translation>(not read: another account can change the log's folder)</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>平台：%1</source>
        <translation>Platform: %1</translation>
    </message>
    <message>
        <source>%1：%2 × %3 像素，系统缩放 %4%，选用系数 %5</source>
        <translation>%1: %2 × %3 pixels, system scale %4%, factor chosen %5</translation>
    </message>
    <message>
        <source>（没有显示器）</source>
        <translation>(no screen)</translation>
    </message>
    <message>
        <source>报告已写入：%1</source>
        <translation>Report written to: %1</translation>
    </message>
    <message>
        <source>报告无法写入：%1</source>
        <translation>The report could not be written to: %1</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>unreadable</translation>
    </message>
    <message>
        <source>未读取：它属于其他帐户</source>
        <translation>not read: it belongs to another account</translation>
    </message>
    <message>
        <source>未读取：其他帐户可以更改此文件夹</source>
        <translation>not read: another account can change this folder</translation>
    </message>
    <message>
        <source>未检查</source>
        <translation>not examined</translation>
    </message>
    <message>
        <source>，%1 字节（大小与内置程序不同，未读取）</source>
        <translation>, %1 bytes (not the bundled tool&apos;s size, not read)</translation>
    </message>
    <message>
        <source>，%1 字节</source>
        <translation>, %1 bytes</translation>
    </message>
    <message>
        <source>（其他帐户可以更改此文件夹，其中的副本未读取）</source>
        <translation> (another account can change this folder; its copies are not read)</translation>
    </message>
    <message>
        <source>报告的时限（%1 毫秒）已到：%2 个副本未检查。</source>
        <translation>The report&apos;s time limit (%1 ms) was reached: copies not examined: %2.</translation>
    </message>
    <message>
        <source>正在收集诊断报告……</source>
        <translation>Gathering the diagnostic report...</translation>
    </message>
    <message>
        <source>（您所在组织的策略（EventLog）已关闭事件日志）</source>
        <translation> (turned off by your organisation's policy (EventLog))</translation>
    </message>
    <message>
        <source>您所在组织的策略（Language，来源：%1）</source>
        <translation>your organisation's policy (Language, from %1)</translation>
    </message>
    <message>
        <source>报告未保存：您所在组织的策略（EventLog）不保存报告文件。</source>
        <translation>The report was not saved: your organisation's policy (EventLog) keeps no report file.</translation>
    </message>
    <message>
        <source>[策略]</source>
        <translation>[Policies]</translation>
    </message>
    <message>
        <source>已由先读取的来源设定</source>
        <translation>set by a source read first</translation>
    </message>
    <message>
        <source>类型错误</source>
        <translation>wrong type</translation>
    </message>
    <message>
        <source>超出范围</source>
        <translation>out of range</translation>
    </message>
    <message>
        <source>不是完整路径</source>
        <translation>not a full path</translation>
    </message>
    <message>
        <source>环境变量 %1 未设置</source>
        <translation>the environment variable %1 is not set</translation>
    </message>
    <message>
        <source>未知的策略名称</source>
        <translation>unknown policy name</translation>
    </message>
    <message>
        <source>%1 = %2（来源：%3）</source>
        <translation>%1 = %2 (from %3)</translation>
    </message>
    <message>
        <source>已忽略：%1 = %2（来源：%3）：%4</source>
        <translation>Ignored: %1 = %2 (from %3): %4</translation>
    </message>
    <message>
        <source>%1 属于其他帐户</source>
        <translation>%1 belongs to another account</translation>
    </message>
    <message>
        <source>其他帐户可以更改 %1</source>
        <translation>another account can change %1</translation>
    </message>
    <message>
        <source>文件过大</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>未读取策略文件 %1：%2</source>
        <translation>Policy file %1 not read: %2</translation>
    </message>
    <message>
        <source>此文件夹由您所在组织的策略（ExtractionFolder）设定。</source>
        <translation>The folder set by your organisation's policy (ExtractionFolder).</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>关于：显示版本。右键单击窗口可打开语言菜单。</source>
        <translation>About: shows the version. Right-click the window for the language menu.</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>English</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>请稍后...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>运行失败</source>
        <translation>Run failed</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>路径：%1</source>
        <translation>Path: %1</translation>
    </message>
    <message>
        <source>无法创建文件夹：该位置已有一个文件。</source>
        <translation>The folder could not be created: a file is in its place.</translation>
    </message>
    <message>
        <source>无法创建文件夹：没有权限。</source>
        <translation>The folder could not be created: no permission.</translation>
    </message>
    <message>
        <source>无法使用文件夹：其名称含有无法读取的字符。</source>
        <translation>The folder cannot be used: its name holds characters that cannot be read.</translation>
    </message>
    <message>
        <source>无法写入程序副本：没有权限。</source>
        <translation>The copy could not be written: no permission.</translation>
    </message>
    <message>
        <source>无法写入程序副本：磁盘空间不足。</source>
        <translation>The copy could not be written: the disk is full.</translation>
    </message>
    <message>
        <source>无法写入程序副本：该名称已被占用。</source>
        <translation>The copy could not be written: the name is in use.</translation>
    </message>
    <message>
        <source>无法写入程序副本。</source>
        <translation>The copy could not be written.</translation>
    </message>
    <message>
        <source>无法启动程序：文件不存在。</source>
        <translation>The tool could not be started: the file is missing.</translation>
    </message>
    <message>
        <source>无法启动程序：文件不可执行。</source>
        <translation>The tool could not be started: the file is not executable.</translation>
    </message>
    <message>
        <source>无法写入程序副本：磁盘为只读。请取消磁盘的写保护后重试。</source>
        <translation>The copy could not be written: the disk is read-only. Remove its write protection and try again.</translation>
    </message>
    <message>
        <source>无法写入程序副本：Windows 安全中心的“受控文件夹访问”（勒索软件防护）阻止了写入。请在“病毒和威胁防护 &gt; 勒索软件防护 &gt; 允许应用通过受控文件夹访问”中添加 VXRTUNE。</source>
        <translation>The copy could not be written: Controlled folder access (ransomware protection) in Windows Security blocked it. Add VXRTUNE under Virus &amp; threat protection &gt; Ransomware protection &gt; Allow an app through Controlled folder access.</translation>
    </message>
    <message>
        <source>无法使用文件夹：它位于云同步文件夹中，而同步程序未运行。请启动同步程序（例如 OneDrive）后重试。</source>
        <translation>The folder cannot be used: it is in a cloud folder whose sync program is not running. Start the sync program (OneDrive, for example) and try again.</translation>
    </message>
    <message>
        <source>无法使用文件夹：它所在的网络位置无法访问。请检查网络连接后重试。</source>
        <translation>The folder cannot be used: its network location cannot be reached. Check the network connection and try again.</translation>
    </message>
    <message>
        <source>无法使用文件夹：它所在的驱动器或它的链接所指的位置不存在。请连接该驱动器后重试。</source>
        <translation>The folder cannot be used: its drive, or the place its link leads to, is not there. Connect the drive and try again.</translation>
    </message>
    <message>
        <source>无法使用文件夹：其他帐户可以更改它。请让它只能由您更改。</source>
        <translation>The folder cannot be used: another account can change it. Make it changeable by you alone.</translation>
    </message>
    <message>
        <source>无法启动程序：它所在的磁盘不允许运行程序。</source>
        <translation>The tool could not be started: its disk does not allow programs to run.</translation>
    </message>
    <message>
        <source>无法更新程序副本：%1 正在运行。请先关闭 %1，然后重试。</source>
        <translation>The copy could not be updated: %1 is running. Close %1 first, then try again.</translation>
    </message>
    <message>
        <source>无法启动程序：防病毒软件阻止或隔离了该文件。请在防病毒软件中恢复该文件并允许 VXRTUNE，然后重试。</source>
        <translation>The tool could not be started: antivirus software blocked or quarantined the file. Restore the file in the antivirus software, allow VXRTUNE, and try again.</translation>
    </message>
    <message>
        <source>无法启动程序：系统策略（公司策略或智能应用控制）不允许运行它。请联系管理员。</source>
        <translation>The tool could not be started: a system policy (company policy or Smart App Control) does not allow it to run. Ask your administrator.</translation>
    </message>
    <message>
        <source>无法启动程序：文件已损坏或与此系统不兼容。请重新安装 VXRTUNE。</source>
        <translation>The tool could not be started: the file is damaged or not made for this system. Reinstall VXRTUNE.</translation>
    </message>
    <message>
        <source>无法启动程序。</source>
        <translation>The tool could not be started.</translation>
    </message>
    <message>
        <source>系统在 %2 秒内没有启动 %1。防病毒软件或应用程序控制可能仍在检查它，它可能稍后出现。如果没有出现，请再试一次；如果反复出现此问题，请联系管理员。</source>
        <translation>The system has not started %1 within %2 seconds. Antivirus software or application control may still be checking it, and it may still appear. If it does not, try again; if this keeps happening, ask your administrator.</translation>
    </message>
    <message>
        <source>无法保存语言选择，下次启动时不会保留。</source>
        <translation>The language choice could not be saved; the next start will not keep it.</translation>
    </message>
    <message>
        <source>设置文件的位置被其他项目占用（例如同名文件夹）。请将其移除后重新切换语言。</source>
        <translation>Something else stands at the settings file&apos;s place (a folder of its name, say). Remove it and switch the language again.</translation>
    </message>
    <message>
        <source>设置文件无法写入：它是只读的，或者没有权限。</source>
        <translation>The settings file cannot be written: it is read-only, or access is denied.</translation>
    </message>
    <message>
        <source>请选择机型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>界面语言由您所在组织的策略设定。</source>
        <translation>The interface language is set by your organisation's policy.</translation>
    </message>
</context>
<context>
    <name>ModelCommand</name>
    <message>
        <source>没有名为“%1”的型号。可用的型号：%2。</source>
        <translation>There is no model named “%1”. The models are: %2.</translation>
    </message>
    <message>
        <source>无法打开显示器：--model 需要一个桌面会话（在 Linux 上需设置 DISPLAY）。</source>
        <translation>No display can be opened: --model needs a desktop session (on Linux, DISPLAY set).</translation>
    </message>
</context>
<context>
    <name>NoAnswerBox</name>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>VXRTUNE 已在运行（进程号 %1），但没有响应。
请稍候片刻：它一旦响应，窗口就会出现，本提示也会自动关闭。如果它一直没有响应，请结束进程 %1（例如在任务管理器中），然后重新启动 VXRTUNE。</source>
        <translation>VXRTUNE is already running (process id %1) but does not answer.
Please wait a moment: once it answers, its window appears and this message closes by itself. If it never answers, end process %1 (in the task manager, for example), then start VXRTUNE again.</translation>
    </message>
    <message>
        <source>VXRTUNE 已在运行（进程号 %1），但本次启动无法请它显示窗口：无法写入 %2。
请使用已打开的 VXRTUNE 窗口；如果找不到它，请结束进程 %1（例如在任务管理器中），然后重新启动 VXRTUNE。</source>
        <translation>VXRTUNE is already running (process id %1), but this start cannot ask it to show its window: %2 cannot be written.
Please use the VXRTUNE window that is open; if you cannot find it, end process %1 (in the task manager, for example), then start VXRTUNE again.</translation>
    </message>
</context>
</TS>
