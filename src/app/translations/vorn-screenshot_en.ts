<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>main</name>
    <message>
        <source>VORN示波器截图工具</source>
        <translation>VORN Oscilloscope Screenshot Tool</translation>
    </message>
</context>
<context>
    <name>vorn::gui::Model</name>
    <message>
        <source>请正确配置然后点击初始化按钮</source>
        <translation>Set up the link, then click Initialise</translation>
    </message>
</context>
<context>
    <name>vorn::gui::ProgressText</name>
    <message>
        <source>正在接收 %1 MB / %2 MB (%3%)</source>
        <translation>Receiving %1 MB / %2 MB (%3%)</translation>
    </message>
</context>
<context>
    <name>vorn::gui::View</name>
    <message>
        <source>连接类型:</source>
        <translation>Connection:</translation>
    </message>
    <message>
        <source>设备列表:</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>搜索网络上的仪器</source>
        <translation>Search the network for instruments</translation>
    </message>
    <message>
        <source>端口号:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source> 图片反色</source>
        <translation> Invert</translation>
    </message>
    <message>
        <source> 保存至剪贴板</source>
        <translation> Copy to clipboard</translation>
    </message>
    <message>
        <source> 自定义文件名</source>
        <translation> Custom name</translation>
    </message>
    <message>
        <source> 保存为PNG</source>
        <translation> Save as PNG</translation>
    </message>
    <message>
        <source>文件名称:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>初始化</source>
        <translation>Initialise</translation>
    </message>
    <message>
        <source>截屏</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>查看截屏</source>
        <translation>View capture</translation>
    </message>
    <message>
        <source>版本号: V%1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>vorn::gui::ViewModel</name>
    <message>
        <source>以太网</source>
        <translation>Ethernet</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>快捷键: F5, Ctrl+Enter</source>
        <translation>Shortcuts: F5, Ctrl+Enter</translation>
    </message>
    <message>
        <source>正在搜索…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>搜索失败</source>
        <translation>The search failed</translation>
    </message>
    <message>
        <source>未找到仪器.
请确认仪器与本机在同一子网, 且防火墙允许 UDP 端口 111 和 5353.</source>
        <translation>No instruments found.
Check that they are on this subnet and that the firewall lets UDP ports 111 and 5353 through.</translation>
    </message>
    <message numerus="yes">
        <source>找到 %n 台仪器, 请在列表中选择.</source>
        <translation>
            <numerusform>Found %n instrument; choose it from the list.</numerusform>
            <numerusform>Found %n instruments; choose one from the list.</numerusform>
        </translation>
    </message>
    <message>
        <source>(*IDN? 无应答)</source>
        <translation>(no answer to *IDN?)</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>连接创建失败</source>
        <translation>Could not connect</translation>
    </message>
    <message>
        <source>该USB设备需要WinUSB驱动</source>
        <translation>This USB device needs the WinUSB driver</translation>
    </message>
    <message>
        <source> (需要WinUSB驱动)</source>
        <translation> (needs the WinUSB driver)</translation>
    </message>
    <message>
        <source>检测不到USB设备.</source>
        <translation>No USB device found.</translation>
    </message>
    <message>
        <source>请正确配置然后点击初始化按钮.</source>
        <translation>Set up the link, then click Initialise.</translation>
    </message>
    <message>
        <source>IP输入不正确</source>
        <translation>The IP address is not valid</translation>
    </message>
    <message>
        <source>端口输入不正确</source>
        <translation>The port is not valid</translation>
    </message>
    <message>
        <source>截图失败, 连接可能中断, 请重新初始化</source>
        <translation>Capture failed; the link may be down. Please initialise again</translation>
    </message>
    <message>
        <source>截图保存失败</source>
        <translation>Could not save the screenshot</translation>
    </message>
    <message>
        <source>截图成功, 文件名:</source>
        <translation>Screenshot saved: </translation>
    </message>
    <message>
        <source>, 复制到剪贴板失败</source>
        <translation>; could not copy it to the clipboard</translation>
    </message>
</context>
</TS>
