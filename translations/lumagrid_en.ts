<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>lumagrid-monitor</name>
    <message>
        <source>无法在 %1 上加入 224.1.1.1:20823：%2</source>
        <translation>Cannot join 224.1.1.1:20823 on %1: %2</translation>
    </message>
    <message>
        <source>Lumagrid 监视器</source>
        <translation>Lumagrid monitor</translation>
    </message>
</context>
<context>
    <name>lumagrid::CAboutDlg</name>
    <message>
        <source>关于 Lumagrid</source>
        <translation>About Lumagrid</translation>
    </message>
    <message>
        <source>Lumagrid，V2002版</source>
        <translation>Lumagrid, version V2002</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>lumagrid::CChannelListView</name>
    <message>
        <source>通道列表</source>
        <translation>Channel list</translation>
    </message>
</context>
<context>
    <name>lumagrid::CColourPanel</name>
    <message>
        <source>禁用</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>节能模式</source>
        <translation>Energy saving</translation>
    </message>
    <message>
        <source>高亮度模式</source>
        <translation>High brightness</translation>
    </message>
    <message>
        <source>基本模式</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>白光动画模式</source>
        <translation>White animation</translation>
    </message>
    <message>
        <source>照明模式</source>
        <translation>Lighting</translation>
    </message>
    <message>
        <source>基本模式2</source>
        <translation>Basic 2</translation>
    </message>
    <message>
        <source>特殊模式1</source>
        <translation>Special 1</translation>
    </message>
    <message>
        <source>任性模式</source>
        <translation>Free</translation>
    </message>
    <message>
        <source>等灰同亮模式</source>
        <translation>Equal grey, equal brightness</translation>
    </message>
    <message>
        <source>白光固亮模式</source>
        <translation>Fixed white brightness</translation>
    </message>
    <message>
        <source>设置范围</source>
        <translation>Apply to</translation>
    </message>
    <message>
        <source>列表选中项</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>列表中所有</source>
        <translation>All rows</translation>
    </message>
    <message>
        <source>四色模式</source>
        <translation>4-colour</translation>
    </message>
    <message>
        <source>四色模式 list</source>
        <translation>Four-colour mode list</translation>
    </message>
    <message>
        <source>自动测试</source>
        <translation>Automatic test</translation>
    </message>
    <message>
        <source>通道%1</source>
        <translation>Ch %1</translation>
    </message>
    <message>
        <source>往返</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>速度 value</source>
        <translation>Speed value</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>当前端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>当前控制器</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>所有</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>lumagrid::CDotCtrlView</name>
    <message>
        <source>删除选中</source>
        <translation>Delete selected</translation>
    </message>
    <message>
        <source>删除所有</source>
        <translation>Delete all</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>lumagrid::CMainFrame</name>
    <message>
        <source>系统(&amp;S)</source>
        <translation>&amp;System</translation>
    </message>
    <message>
        <source>65536级亮度测试</source>
        <translation>65536-level brightness test</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>工具栏(&amp;T)</source>
        <translation>&amp;Tool bar</translation>
    </message>
    <message>
        <source>状态栏(&amp;S)</source>
        <translation>&amp;Status bar</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于 Lumagrid(&amp;A)...</source>
        <translation>&amp;About Lumagrid...</translation>
    </message>
    <message>
        <source>工具栏</source>
        <translation>Tool bar</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>刷新地址</source>
        <translation>Refresh addresses</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>大小:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>列数:</source>
        <translation>Cols:</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止接收</source>
        <translation>Stop receiving</translation>
    </message>
    <message>
        <source>开始接收</source>
        <translation>Start receiving</translation>
    </message>
</context>
<context>
    <name>lumagrid::CPortInfoView</name>
    <message>
        <source>布线</source>
        <translation>Wiring</translation>
    </message>
    <message>
        <source>布线文件</source>
        <translation>Wiring file</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Ports</translation>
    </message>
    <message>
        <source>%1号控制器</source>
        <translation>Controller %1</translation>
    </message>
    <message>
        <source>输出口_%1(%2)</source>
        <translation>Port_%1(%2)</translation>
    </message>
</context>
<context>
    <name>lumagrid::CSkinColorButton</name>
    <message>
        <source>其它颜色</source>
        <translation>Other colours</translation>
    </message>
</context>
<context>
    <name>lumagrid::GreyTestFrm</name>
    <message>
        <source>Gray</source>
        <translation>Gray</translation>
    </message>
    <message>
        <source>未选中任何通道</source>
        <translation>No channel selected</translation>
    </message>
</context>
<context>
    <name>lumagrid::LightListModel</name>
    <message>
        <source>索引</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>控制器</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>灯</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>色彩</source>
        <translation>Colour</translation>
    </message>
</context>
<context>
    <name>lumagrid::Messages</name>
    <message>
        <source>未设置布线！</source>
        <translation>No wiring file loaded!</translation>
    </message>
    <message>
        <source>网络未启用！</source>
        <translation>The network is not started!</translation>
    </message>
    <message>
        <source>网络错误,端口占用！</source>
        <translation>Network error: the port is in use!</translation>
    </message>
    <message>
        <source>未选中任何端口！</source>
        <translation>No port selected!</translation>
    </message>
    <message>
        <source>请选择操作端口!</source>
        <translation>Please choose a port first!</translation>
    </message>
    <message>
        <source>未选择任何通道</source>
        <translation>No channel chosen</translation>
    </message>
    <message>
        <source>延时过小</source>
        <translation>Delay too small</translation>
    </message>
    <message>
        <source>未选中任何通道</source>
        <translation>No channel selected</translation>
    </message>
</context>
<context>
    <name>lumagrid::RunGreyTestWindow</name>
    <message>
        <source>65536级亮度测试</source>
        <translation type="vanished">65536-level brightness test</translation>
    </message>
</context>
<context>
    <name>lumagrid::SettingPanel</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>控制器数</source>
        <translation>Controllers</translation>
    </message>
    <message>
        <source>通道数</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>选中所有</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>步进测试</source>
        <translation>Stepping test</translation>
    </message>
    <message>
        <source>逐通道</source>
        <translation>Channel by channel</translation>
    </message>
    <message>
        <source>所有通道</source>
        <translation>All channels</translation>
    </message>
    <message>
        <source>间隔MS</source>
        <translation>Interval ms</translation>
    </message>
    <message>
        <source>间隔MS 增减</source>
        <translation>Interval ms up/down</translation>
    </message>
    <message>
        <source>精度</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>精度 增减</source>
        <translation>Step up/down</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>归零</source>
        <translation>Zero</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source> 增加</source>
        <translation> up</translation>
    </message>
    <message>
        <source> 减少</source>
        <translation> down</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter a whole number.</translation>
    </message>
    <message>
        <source>请输入一个介于 %1 和 %2 之间的整数。</source>
        <translation>Please enter a whole number between %1 and %2.</translation>
    </message>
</context>
<context>
    <name>lumagrid::SliderBox</name>
    <message>
        <source>粗调</source>
        <translation>Coarse</translation>
    </message>
    <message>
        <source>微调</source>
        <translation>Fine</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>选中</source>
        <translation>Selected</translation>
    </message>
</context>
<context>
    <name>lumagrid::monitor::ControllerTableModel</name>
    <message>
        <source>未归属</source>
        <translation>unattributed</translation>
    </message>
    <message>
        <source>控制器</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>帧/秒</source>
        <translation>Frames/s</translation>
    </message>
    <message>
        <source>数据报/秒</source>
        <translation>Datagrams/s</translation>
    </message>
    <message>
        <source>字节/秒</source>
        <translation>Bytes/s</translation>
    </message>
    <message>
        <source>违规</source>
        <translation>Violations</translation>
    </message>
</context>
<context>
    <name>lumagrid::monitor::LiveFeed</name>
    <message>
        <source>第 %1 帧：%2 个控制器，%3 个数据报，%4 字节</source>
        <translation>frame %1: %2 controllers, %3 datagrams, %4 bytes</translation>
    </message>
    <message>
        <source>，%1 处违规（第一处：%2）</source>
        <translation>, %1 violations (first: %2)</translation>
    </message>
    <message>
        <source>，控制器 1-%1 的灰度</source>
        <translation>, grey levels for controllers 1-%1</translation>
    </message>
    <message>
        <source>，%1 格由数据点亮，%2 格冲突，%3 个通道无法解释，%4 个通道缺失</source>
        <translation>, %1 cells lit by data, %2 conflicting, %3 unexplained, %4 missing channels</translation>
    </message>
</context>
<context>
    <name>lumagrid::monitor::MonitorWindow</name>
    <message>
        <source>Lumagrid 监视器 - 224.1.1.1:20823，接口 %1</source>
        <translation>Lumagrid monitor - 224.1.1.1:20823 on %1</translation>
    </message>
    <message>
        <source>监视器</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>布线文件...</source>
        <translation>Wiring file...</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>保存图片...</source>
        <translation>Save picture...</translation>
    </message>
    <message>
        <source>等待帧</source>
        <translation>waiting for frames</translation>
    </message>
    <message>
        <source>无法打开 %1</source>
        <translation>cannot open %1</translation>
    </message>
    <message>
        <source>%1 不是可用的布线文件：%2</source>
        <translation>%1 is not a usable wiring file: %2</translation>
    </message>
    <message>
        <source>%1 帧，%2 个数据报，%3 处违规，%4 帧未显示</source>
        <translation>%1 frames, %2 datagrams, %3 violations, %4 frames not shown</translation>
    </message>
    <message>
        <source>布线文件</source>
        <translation>Wiring file</translation>
    </message>
    <message>
        <source>布线文件 (*.lpx);;所有文件 (*)</source>
        <translation>Wiring files (*.lpx);;All files (*)</translation>
    </message>
    <message>
        <source>Lumagrid 监视器</source>
        <translation>Lumagrid monitor</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
</TS>
