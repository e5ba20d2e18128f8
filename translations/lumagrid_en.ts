<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>远程控制…</source>
        <translation>Remote control…</translation>
    </message>
</context>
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
    <name>lumagrid::CCanvas</name>
    <message>
        <source>方向键移动光标，空格分配，Ctrl+空格切换选中，Delete 删除</source>
        <translation>Arrows move the cursor, Space assigns, Ctrl+Space toggles selection, Delete removes</translation>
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
        <translation type="vanished">Receive</translation>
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
        <translation type="vanished">Stop</translation>
    </message>
    <message>
        <source>停止接收</source>
        <translation type="vanished">Stop receiving</translation>
    </message>
    <message>
        <source>开始接收</source>
        <translation type="vanished">Start receiving</translation>
    </message>
    <message>
        <source>调试</source>
        <translation>Commissioning</translation>
    </message>
    <message>
        <source>撤销(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>重做(&amp;R)</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>已撤销</source>
        <translation>Undone</translation>
    </message>
    <message>
        <source>已重做</source>
        <translation>Redone</translation>
    </message>
    <message>
        <source>没有可撤销的操作</source>
        <translation>Nothing to undo</translation>
    </message>
    <message>
        <source>没有可重做的操作</source>
        <translation>Nothing to redo</translation>
    </message>
    <message>
        <source>相机核对…</source>
        <translation>Camera check…</translation>
    </message>
    <message>
        <source>开始发送</source>
        <translation>Start sending</translation>
    </message>
    <message>
        <source>停止发送</source>
        <translation>Stop sending</translation>
    </message>
    <message>
        <source>停止向灯发送画面</source>
        <translation>Stop sending frames to the lights</translation>
    </message>
    <message>
        <source>开始向灯发送画面</source>
        <translation>Start sending frames to the lights</translation>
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
    <message>
        <source>正在读取布线文件</source>
        <translation>Reading the wiring file</translation>
    </message>
    <message>
        <source>布线文件未加载：</source>
        <translation>Wiring file not loaded:</translation>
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
    <name>lumagrid::CommissioningPane</name>
    <message>
        <source>调试</source>
        <translation>Commissioning</translation>
    </message>
    <message>
        <source>读数</source>
        <translation>Readout</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>走查</source>
        <translation>Walk</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>走查颜色</source>
        <translation>Walk colour</translation>
    </message>
    <message>
        <source>颜色:</source>
        <translation>Colour:</translation>
    </message>
    <message>
        <source>其余灯亮度</source>
        <translation>Level of the other lights</translation>
    </message>
    <message>
        <source>其余灯亮度:</source>
        <translation>Others&apos; level:</translation>
    </message>
    <message>
        <source>填充 (点亮 1 至 i)</source>
        <translation>Fill (light 1 to i)</translation>
    </message>
    <message>
        <source>填充走查</source>
        <translation>Fill walk</translation>
    </message>
    <message>
        <source>自动步进间隔</source>
        <translation>Automatic step interval</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>自动步进间隔:</source>
        <translation>Step interval:</translation>
    </message>
    <message>
        <source>图案</source>
        <translation>Patterns</translation>
    </message>
    <message>
        <source>图案范围</source>
        <translation>Pattern scope</translation>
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
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>范围:</source>
        <translation>Scope:</translation>
    </message>
    <message>
        <source>全白亮度</source>
        <translation>Full white level</translation>
    </message>
    <message>
        <source>全白亮度:</source>
        <translation>White level:</translation>
    </message>
    <message>
        <source>端口颜色图例</source>
        <translation>Port colour legend</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>端口状态</source>
        <translation>Port status</translation>
    </message>
    <message>
        <source>状态:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>实数灯数</source>
        <translation>Counted lights</translation>
    </message>
    <message>
        <source>同布线</source>
        <translation>As wired</translation>
    </message>
    <message>
        <source>实数灯数:</source>
        <translation>Counted:</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>备注:</source>
        <translation>Note:</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>操作员:</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>控制器进度</source>
        <translation>Progress per controller</translation>
    </message>
    <message>
        <source>记录文件</source>
        <translation>Record file</translation>
    </message>
    <message>
        <source>电流估算</source>
        <translation>Current estimate</translation>
    </message>
    <message>
        <source>每通道电流</source>
        <translation>Current per channel</translation>
    </message>
    <message>
        <source>端口限值</source>
        <translation>Port limit</translation>
    </message>
    <message>
        <source>控制器限值</source>
        <translation>Controller limit</translation>
    </message>
    <message>
        <source>每通道电流 (满亮度):</source>
        <translation>mA per channel (full level):</translation>
    </message>
    <message>
        <source>端口限值:</source>
        <translation>Port limit:</translation>
    </message>
    <message>
        <source>控制器限值:</source>
        <translation>Controller limit:</translation>
    </message>
    <message>
        <source>逐灯走查</source>
        <translation>Walk light by light</translation>
    </message>
    <message>
        <source>标记为正常</source>
        <translation>Mark as OK</translation>
    </message>
    <message>
        <source>标记为故障…</source>
        <translation>Mark as faulty…</translation>
    </message>
    <message>
        <source>下一个未测端口</source>
        <translation>Next untested port</translation>
    </message>
    <message>
        <source>导出报告…</source>
        <translation>Export report…</translation>
    </message>
    <message>
        <source>退出调试</source>
        <translation>Leave commissioning</translation>
    </message>
    <message>
        <source>全屏显示</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>开始/暂停</source>
        <translation>Start/pause</translation>
    </message>
    <message>
        <source>端口颜色</source>
        <translation type="vanished">Port colours</translation>
    </message>
    <message>
        <source>首尾标记</source>
        <translation type="vanished">First/last markers</translation>
    </message>
    <message>
        <source>计数色带</source>
        <translation type="vanished">Counting bands</translation>
    </message>
    <message>
        <source>色序检查</source>
        <translation type="vanished">Colour order check</translation>
    </message>
    <message>
        <source>全白测试</source>
        <translation type="vanished">Full white test</translation>
    </message>
    <message>
        <source>调试记录 %1 属于另一个布线文件（或本文件的旧版本），未作任何改动；本次不保存记录。要开始新的记录，请先移走该文件。</source>
        <translation type="vanished">The commissioning record %1 belongs to another wiring file (or an earlier version of this one); it was left unchanged and nothing is recorded this time. To start a new record, move that file away first.</translation>
    </message>
    <message>
        <source>%1 不是 Lumagrid 调试记录，未作任何改动；本次不保存记录。</source>
        <translation type="vanished">%1 is not a Lumagrid commissioning record; it was left unchanged and nothing is recorded this time.</translation>
    </message>
    <message>
        <source>调试记录 %1 由较新版本的 Lumagrid 写入，未作任何改动；本次不保存记录。</source>
        <translation type="vanished">The commissioning record %1 was written by a newer Lumagrid; it was left unchanged and nothing is recorded this time.</translation>
    </message>
    <message>
        <source>无法打开调试记录，本次不保存记录：%1</source>
        <translation type="vanished">Cannot open the commissioning record; nothing is recorded this time: %1</translation>
    </message>
    <message>
        <source>调试记录：%1</source>
        <translation type="vanished">Commissioning record: %1</translation>
    </message>
    <message>
        <source>无法读取调试记录，本次不保存记录：%1</source>
        <translation type="vanished">Cannot read the commissioning record; nothing is recorded this time: %1</translation>
    </message>
    <message>
        <source>没有调试记录。</source>
        <translation type="vanished">No commissioning record.</translation>
    </message>
    <message>
        <source>记录未保存：%1</source>
        <translation type="vanished">Record not saved: %1</translation>
    </message>
    <message>
        <source>故障说明:</source>
        <translation type="vanished">Fault note:</translation>
    </message>
    <message>
        <source>所有端口都已验证。</source>
        <translation type="vanished">Every port has been verified.</translation>
    </message>
    <message>
        <source>HTML 报告 (*.html)</source>
        <translation>HTML report (*.html)</translation>
    </message>
    <message>
        <source>报告未写入：%1</source>
        <translation>Report not written: %1</translation>
    </message>
    <message>
        <source>端口 %1：%2 mA</source>
        <translation>Port %1: %2 mA</translation>
    </message>
    <message>
        <source>（超过限值）</source>
        <translation> (over the limit)</translation>
    </message>
    <message>
        <source>控制器 %1：%2 mA</source>
        <translation>Controller %1: %2 mA</translation>
    </message>
    <message>
        <source>全部：%1 mA（估算值，非测量）</source>
        <translation>All: %1 mA (an estimate, not a measurement)</translation>
    </message>
    <message>
        <source>未选中端口</source>
        <translation>No port chosen</translation>
    </message>
    <message>
        <source>控制器 %1 · 端口 %2 · 灯 %3 / %4</source>
        <translation>Controller %1 · port %2 · light %3 / %4</translation>
    </message>
    <message>
        <source>控制器 %1 · 端口 %2 · %3 灯</source>
        <translation>Controller %1 · port %2 · %3 lights</translation>
    </message>
    <message>
        <source>已验证 %1 / %2</source>
        <translation type="vanished">Verified %1 / %2</translation>
    </message>
    <message>
        <source>控制器 %1：已验证 %2 / %3</source>
        <translation type="vanished">Controller %1: verified %2 / %3</translation>
    </message>
    <message>
        <source>未测</source>
        <translation>Untested</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>故障</source>
        <translation>Fault</translation>
    </message>
    <message>
        <source>调试记录 %1 只读（所在文件夹不可写入）：显示其中的标记，新的标记无法保存。</source>
        <translation type="vanished">The commissioning record %1 is read-only (its folder cannot be written): its marks are shown, new marks cannot be kept.</translation>
    </message>
    <message>
        <source>控制器 %1 · 端口 %2 的故障说明:</source>
        <translation>Fault on controller %1 · port %2:</translation>
    </message>
    <message>
        <source>报告已写入 %1 和 %2</source>
        <translation>Report written to %1 and %2</translation>
    </message>
    <message>
        <source>全部 %1 个端口已测：正常 %2 · 故障 %3</source>
        <translation>All %1 ports tested: OK %2 · fault %3</translation>
    </message>
    <message>
        <source>正常 %1 · 故障 %2 · 未测 %3</source>
        <translation>OK %1 · fault %2 · untested %3</translation>
    </message>
    <message>
        <source>控制器 %1：正常 %2 · 故障 %3 · 未测 %4</source>
        <translation>Controller %1: OK %2 · fault %3 · untested %4</translation>
    </message>
    <message>
        <source>记录未保存</source>
        <translation>Record not saved</translation>
    </message>
    <message>
        <source>另一个 Lumagrid 也打开了这个布线文件：双方的标记都记入同一记录，并在两边显示。</source>
        <translation>Another Lumagrid has this wiring file open too: the marks of both go into the same record and show in both.</translation>
    </message>
    <message>
        <source>报告已写入 %1，但 CSV 未写入：%2</source>
        <translation>Report written to %1, but the CSV was not written: %2</translation>
    </message>
    <message>
        <source>报告已写入：
HTML：%1
CSV：%2</source>
        <translation>Report written:
HTML: %1
CSV: %2</translation>
    </message>
    <message>
        <source>控制器 %1 · 端口 %2 · 共 %3 灯</source>
        <translation>Controller %1 · port %2 · %3 lights</translation>
    </message>
    <message>
        <source>控制器 %1 · %2 灯</source>
        <translation>Controller %1 · %2 lights</translation>
    </message>
    <message>
        <source>端口 %1</source>
        <translation>Port %1</translation>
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
    <name>lumagrid::PaneDesk</name>
    <message>
        <source>没有可走查的端口</source>
        <translation type="vanished">No port to walk</translation>
    </message>
    <message>
        <source>未知的图案</source>
        <translation type="vanished">Unknown pattern</translation>
    </message>
    <message>
        <source>没有调试记录。</source>
        <translation type="vanished">No commissioning record.</translation>
    </message>
    <message>
        <source>记录未保存</source>
        <translation type="vanished">Record not saved</translation>
    </message>
    <message>
        <source>所有端口都已验证。</source>
        <translation type="vanished">Every port has been verified.</translation>
    </message>
</context>
<context>
    <name>lumagrid::PortStatusMarks</name>
    <message>
        <source>电流估算 %1 mA，超过控制器限值 %2 mA</source>
        <translation>Estimated current %1 mA, over the controller limit of %2 mA</translation>
    </message>
    <message>
        <source>电流估算 %1 mA，超过端口限值 %2 mA</source>
        <translation>Estimated current %1 mA, over the port limit of %2 mA</translation>
    </message>
</context>
<context>
    <name>lumagrid::ReadoutWindow</name>
    <message>
        <source>全屏显示</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>调试</source>
        <translation>Commissioning</translation>
    </message>
    <message>
        <source>控制器和端口</source>
        <translation>Controller and port</translation>
    </message>
    <message>
        <source>按 Esc 或 F11 返回主窗口 · 方向键逐灯走查</source>
        <translation>Esc or F11 returns to the main window · arrow keys step the walk</translation>
    </message>
</context>
<context>
    <name>lumagrid::ReportLanguage</name>
    <message>
        <source>zh</source>
        <translation>en</translation>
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
    <name>lumagrid::SendFailureWatch</name>
    <message>
        <source>网络发送状态</source>
        <translation>Network send status</translation>
    </message>
    <message>
        <source>网络发送失败</source>
        <translation>Network send failed</translation>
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
    <name>lumagrid::StatusLine</name>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>未加载布线</source>
        <translation>No wiring loaded</translation>
    </message>
    <message>
        <source>输出：已停止</source>
        <translation>Output: stopped</translation>
    </message>
    <message>
        <source>布线 %1：%2 个控制器，%3 个端口，%4 个灯</source>
        <translation>Wiring %1: %2 controllers, %3 ports, %4 lights</translation>
    </message>
    <message>
        <source>布线文件 %1 被拒绝：%2</source>
        <translation>Wiring file %1 refused: %2</translation>
    </message>
    <message>
        <source>输出：运行中（%1）</source>
        <translation>Output: running (%1)</translation>
    </message>
    <message>
        <source>发送范围：无</source>
        <translation>Sending: nothing painted</translation>
    </message>
    <message>
        <source>发送范围：当前端口</source>
        <translation>Sending: port</translation>
    </message>
    <message>
        <source>发送范围：当前控制器</source>
        <translation>Sending: controller</translation>
    </message>
    <message>
        <source>发送范围：所有</source>
        <translation>Sending: all</translation>
    </message>
    <message>
        <source>发送范围：调试画面（退出调试后恢复原画面）</source>
        <translation>Sending: the commissioning picture (leaving restores what was sent before)</translation>
    </message>
    <message>
        <source>发送范围：所有灯全白（加载后的画面，满功率）</source>
        <translation>Sending: every light at full white (the frame after loading, full power)</translation>
    </message>
</context>
<context>
    <name>lumagrid::WorkKeeper</name>
    <message>
        <source>布线文件已改变，未恢复之前的工作</source>
        <translation>The wiring file has changed; earlier work not restored</translation>
    </message>
    <message>
        <source>无法保存工作：%1</source>
        <translation>Cannot keep the work: %1</translation>
    </message>
    <message>
        <source>已恢复之前的工作：%1 个端口</source>
        <translation>Earlier work restored: %1 ports</translation>
    </message>
</context>
<context>
    <name>lumagrid::camera::CameraCheckDialog</name>
    <message>
        <source>相机核对</source>
        <translation>Camera check</translation>
    </message>
    <message>
        <source>相机</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>控制器</source>
        <translation>Controllers</translation>
    </message>
    <message>
        <source>开始核对</source>
        <translation>Start check</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>看到</source>
        <translation>Seen</translation>
    </message>
    <message>
        <source>从首个故障灯走灯</source>
        <translation>Walk from the first faulty light</translation>
    </message>
    <message>
        <source>标记为正常</source>
        <translation>Mark OK</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>MJPEG 地址</source>
        <translation>MJPEG address</translation>
    </message>
    <message>
        <source>手机相机</source>
        <translation>Phone camera</translation>
    </message>
    <message>
        <source>控制器 %1</source>
        <translation>Controller %1</translation>
    </message>
    <message>
        <source>所选控制器只有 %1 个灯; 核对至少需要 %2 个</source>
        <translation>The chosen controllers have %1 lights; the check needs at least %2</translation>
    </message>
    <message>
        <source>正在核对…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>手机相机不可用: %1</source>
        <translation>The phone camera is not available: %1</translation>
    </message>
    <message>
        <source>请填写相机地址</source>
        <translation>Enter the camera&apos;s address</translation>
    </message>
    <message>
        <source>已取消; 灯已恢复原样</source>
        <translation>Cancelled; the lights show what they showed before</translation>
    </message>
    <message>
        <source>核对未完成: %1</source>
        <translation>The check did not finish: %1</translation>
    </message>
    <message>
        <source>核对完成: %1 个端口, %2 个有故障; 看到 %3 / %4 个灯</source>
        <translation>Check done: %1 ports, %2 with faults; %3 of %4 lights seen</translation>
    </message>
    <message>
        <source>控制器 %1 · 端口 %2</source>
        <translation>Controller %1 · port %2</translation>
    </message>
    <message>
        <source>%1 个灯不在画面内</source>
        <translation>%1 lights outside the picture</translation>
    </message>
    <message>
        <source>相机核对正常</source>
        <translation>Camera check OK</translation>
    </message>
    <message>
        <source>未能标记: %1</source>
        <translation>Not marked: %1</translation>
    </message>
    <message>
        <source>没有可写的调试记录: 核对结果未记录</source>
        <translation>No writable commissioning record: the check was not recorded</translation>
    </message>
    <message>
        <source>核对结果未记录: %1</source>
        <translation>The check was not recorded: %1</translation>
    </message>
    <message>
        <source>相机核对: </source>
        <translation>Camera check: </translation>
    </message>
    <message>
        <source>核对结果已记录; 有故障的端口已标记为故障</source>
        <translation>The check is recorded; ports with faults are marked as faults</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>预览中: 让相机看到所有要核对的灯</source>
        <translation>Previewing: let the camera see every light to check</translation>
    </message>
    <message>
        <source>预览已停止: %1</source>
        <translation>The preview stopped: %1</translation>
    </message>
</context>
<context>
    <name>lumagrid::commissioning::CameraCheck</name>
    <message>
        <source>第 %1 灯不亮</source>
        <translation>light %1 dark</translation>
    </message>
    <message>
        <source>从第 %1 灯起不亮</source>
        <translation>dark from light %1 on</translation>
    </message>
    <message>
        <source>端口 %1 与端口 %2 数据线对调</source>
        <translation>data cables of port %1 and port %2 swapped</translation>
    </message>
    <message>
        <source>端口 %1 与控制器 %2 端口 %3 数据线对调</source>
        <translation>data cables of port %1 and controller %2 port %3 swapped</translation>
    </message>
    <message>
        <source>灯序反向</source>
        <translation>light order reversed</translation>
    </message>
    <message>
        <source>起始偏移 %1 灯</source>
        <translation>start offset by %1 lights</translation>
    </message>
    <message>
        <source>色序为 %1</source>
        <translation>colour order is %1</translation>
    </message>
    <message>
        <source>第 %1 灯显示控制器 %2 端口 %3 第 %4 灯</source>
        <translation>light %1 shows controller %2 port %3 light %4</translation>
    </message>
    <message>
        <source>第 %1 灯亮, 但编码读不出</source>
        <translation>light %1 lit, but its code cannot be read</translation>
    </message>
    <message>
        <source>未知的结果 %1</source>
        <translation>unknown finding %1</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>故障</source>
        <translation>fault</translation>
    </message>
    <message>
        <source>未看到</source>
        <translation>not seen</translation>
    </message>
    <message>
        <source>不亮</source>
        <translation>dark</translation>
    </message>
    <message>
        <source>相机核对</source>
        <translation>Camera checks</translation>
    </message>
    <message>
        <source>相机核对 %1</source>
        <translation>Camera check %1</translation>
    </message>
    <message>
        <source>时间 %1</source>
        <translation>Time %1</translation>
    </message>
    <message>
        <source>操作员 %1</source>
        <translation>Operator %1</translation>
    </message>
    <message>
        <source>相机画面, 故障已圈出</source>
        <translation>Camera picture, faults circled</translation>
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
        <translation>Lights</translation>
    </message>
    <message>
        <source>看到</source>
        <translation>Seen</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>发现</source>
        <translation>Findings</translation>
    </message>
    <message>
        <source>未看到的灯</source>
        <translation>Lights not seen</translation>
    </message>
</context>
<context>
    <name>lumagrid::commissioning::Desk</name>
    <message>
        <source>端口颜色</source>
        <translation>Port colours</translation>
    </message>
    <message>
        <source>首尾标记</source>
        <translation>First/last markers</translation>
    </message>
    <message>
        <source>计数色带</source>
        <translation>Counting bands</translation>
    </message>
    <message>
        <source>色序检查</source>
        <translation>Colour order check</translation>
    </message>
    <message>
        <source>全白测试</source>
        <translation>Full white test</translation>
    </message>
    <message>
        <source>调试记录 %1 只读（所在文件夹不可写入）：显示其中的标记，新的标记无法保存。</source>
        <translation>The commissioning record %1 is read-only (its folder cannot be written): its marks are shown, new marks cannot be kept.</translation>
    </message>
    <message>
        <source>调试记录：%1</source>
        <translation>Commissioning record: %1</translation>
    </message>
    <message>
        <source>无法读取调试记录，本次不保存记录：%1</source>
        <translation>Cannot read the commissioning record; nothing is recorded this time: %1</translation>
    </message>
    <message>
        <source>调试记录 %1 属于另一个布线文件（或本文件的旧版本），未作任何改动；本次不保存记录。要开始新的记录，请先移走该文件。</source>
        <translation>The commissioning record %1 belongs to another wiring file (or an earlier version of this one); it was left unchanged and nothing is recorded this time. To start a new record, move that file away first.</translation>
    </message>
    <message>
        <source>%1 不是 Lumagrid 调试记录，未作任何改动；本次不保存记录。</source>
        <translation>%1 is not a Lumagrid commissioning record; it was left unchanged and nothing is recorded this time.</translation>
    </message>
    <message>
        <source>调试记录 %1 由较新版本的 Lumagrid 写入，未作任何改动；本次不保存记录。</source>
        <translation>The commissioning record %1 was written by a newer Lumagrid; it was left unchanged and nothing is recorded this time.</translation>
    </message>
    <message>
        <source>无法打开调试记录，本次不保存记录：%1</source>
        <translation>Cannot open the commissioning record; nothing is recorded this time: %1</translation>
    </message>
    <message>
        <source>记录未保存：%1</source>
        <translation>Record not saved: %1</translation>
    </message>
    <message>
        <source>没有可走查的端口</source>
        <translation>No port to walk</translation>
    </message>
    <message>
        <source>未知的图案</source>
        <translation>Unknown pattern</translation>
    </message>
    <message>
        <source>没有调试记录。</source>
        <translation>No commissioning record.</translation>
    </message>
    <message>
        <source>所有端口都已验证。</source>
        <translation>Every port has been verified.</translation>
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
    <message>
        <source>静默（自 %1 秒起）</source>
        <translation>silent (since %1 s)</translation>
    </message>
    <message>
        <source>从未出现</source>
        <translation>never seen</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>good</translation>
    </message>
    <message>
        <source>曾有问题</source>
        <translation>had problems</translation>
    </message>
    <message>
        <source>故障</source>
        <translation>fault</translation>
    </message>
    <message>
        <source>出现于 %1 帧，其中 %2 帧不完整；缺席 %3 帧</source>
        <translation>in %1 frames, %2 of them incomplete; missing from %3</translation>
    </message>
    <message>
        <source>每秒 %1 帧</source>
        <translation>%1 frames a second</translation>
    </message>
    <message>
        <source>帧间隔：中位 %1 毫秒，p99 %2 毫秒，最长 %3 毫秒</source>
        <translation>interval between frames: median %1 ms, p99 %2 ms, longest %3 ms</translation>
    </message>
    <message>
        <source>%1 次停顿（长于 %2 毫秒）</source>
        <translation>%1 stalls (longer than %2 ms)</translation>
    </message>
    <message>
        <source>最近 %1 秒：%2 帧，%3 帧不完整，缺席 %4 帧</source>
        <translation>last %1 s: %2 frames, %3 incomplete, missing from %4</translation>
    </message>
    <message>
        <source>%1（%2 个数据报）</source>
        <translation>%1 (%2 datagrams)</translation>
    </message>
    <message>
        <source>其他（%1 个数据报）</source>
        <translation>others (%1 datagrams)</translation>
    </message>
    <message>
        <source>发送方：%1</source>
        <translation>senders: %1</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>自 %1 秒起静默</source>
        <translation>silent since %1 s</translation>
    </message>
    <message>
        <source>曾静默 %1 次，最长 %2 秒</source>
        <translation>fell silent %1 times, for up to %2 s</translation>
    </message>
    <message>
        <source>%1 处协议违规</source>
        <translation>%1 protocol violations</translation>
    </message>
    <message>
        <source>网络健康</source>
        <translation>Network health</translation>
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
        <translation type="vanished">cannot open %1</translation>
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
    <message>
        <source>，接收缓冲区丢弃 %1 个数据报</source>
        <translation>, %1 datagrams dropped by the receive buffer</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>others</translation>
    </message>
    <message>
        <source>控制器 %1 收到多个发送方的数据：%2。可能有两个程序在驱动同一装置。</source>
        <translation>Controller %1 receives data from more than one sender: %2. Two programs may be driving the same installation.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>记录网络检查</source>
        <translation>Record network check</translation>
    </message>
    <message>
        <source>没有载入布线文件：网络检查记在布线文件的调试记录里</source>
        <translation>No wiring file is loaded: a network check is kept in the commissioning record of a wiring file</translation>
    </message>
    <message>
        <source>网络检查未记录：%1</source>
        <translation>The network check was not recorded: %1</translation>
    </message>
    <message>
        <source>网络检查（%1 秒，%2 个问题）已记入 %3</source>
        <translation>Network check (%1 s, %2 problems) recorded in %3</translation>
    </message>
</context>
<context>
    <name>lumagrid::remote::PageText</name>
    <message>
        <source>zh-CN</source>
        <translation>en</translation>
    </message>
    <message>
        <source>Lumagrid 远程调试</source>
        <translation>Lumagrid remote commissioning</translation>
    </message>
    <message>
        <source>连接已断开，正在重新连接…</source>
        <translation>Connection lost, reconnecting…</translation>
    </message>
    <message>
        <source>连接已断开，正在重新连接…（若远程控制已重新启动，请重新扫描二维码）</source>
        <translation>Connection lost, reconnecting… (if remote control was started again, scan the QR code again)</translation>
    </message>
    <message>
        <source>控制器 %1 · 端口 %2</source>
        <translation>Controller %1 · port %2</translation>
    </message>
    <message>
        <source>没有端口</source>
        <translation>No port</translation>
    </message>
    <message>
        <source>未开始</source>
        <translation>Not started</translation>
    </message>
    <message>
        <source>逐灯走查</source>
        <translation>Light walk</translation>
    </message>
    <message>
        <source>图案</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>未测</source>
        <translation>Untested</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>故障</source>
        <translation>Fault</translation>
    </message>
    <message>
        <source>正常 %1 · 故障 %2 · 未测 %3</source>
        <translation>OK %1 · fault %2 · untested %3</translation>
    </message>
    <message>
        <source>所有端口都已验证：正常 %1 · 故障 %2</source>
        <translation>Every port verified: OK %1 · fault %2</translation>
    </message>
    <message>
        <source>后退十个灯</source>
        <translation>Back ten lights</translation>
    </message>
    <message>
        <source>后退一个灯</source>
        <translation>Back one light</translation>
    </message>
    <message>
        <source>前进一个灯</source>
        <translation>On one light</translation>
    </message>
    <message>
        <source>前进十个灯</source>
        <translation>On ten lights</translation>
    </message>
    <message>
        <source>首灯</source>
        <translation>First</translation>
    </message>
    <message>
        <source>第一个灯</source>
        <translation>First light</translation>
    </message>
    <message>
        <source>末灯</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>最后一个灯</source>
        <translation>Last light</translation>
    </message>
    <message>
        <source>自动走查</source>
        <translation>Walk by itself</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>灯号</source>
        <translation>Light no.</translation>
    </message>
    <message>
        <source>跳转</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>显示图案</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>退出调试</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>故障备注</source>
        <translation>Fault note</translation>
    </message>
    <message>
        <source>下一个未测端口</source>
        <translation>Next untested port</translation>
    </message>
    <message>
        <source>◀ 上一个</source>
        <translation>◀ Back</translation>
    </message>
    <message>
        <source>回到上一个端口</source>
        <translation>Back to the previous port</translation>
    </message>
    <message>
        <source>选择端口</source>
        <translation>Choose a port</translation>
    </message>
    <message>
        <source>相机</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>关闭相机</source>
        <translation>Stop camera</translation>
    </message>
    <message>
        <source>相机预览</source>
        <translation>Camera preview</translation>
    </message>
    <message>
        <source>此浏览器不允许本页使用相机（只在 HTTPS 或本机地址上允许）</source>
        <translation>This browser does not let this page use the camera (it allows it only over HTTPS or on this machine's own address)</translation>
    </message>
    <message>
        <source>无法打开相机：%1</source>
        <translation>Cannot open the camera: %1</translation>
    </message>
    <message>
        <source>相机画面正在发送到电脑（手机上不保存任何画面）</source>
        <translation>The camera's picture goes to the laptop (nothing is stored on the phone)</translation>
    </message>
    <message>
        <source>相机核对：第 %1 / %2 步</source>
        <translation>Camera check: step %1 of %2</translation>
    </message>
    <message>
        <source>相机核对已结束</source>
        <translation>Camera check finished</translation>
    </message>
</context>
<context>
    <name>lumagrid::remote::PhoneCamera</name>
    <message>
        <source>相机画面太大（最多 %1 KiB）</source>
        <translation>Camera picture too large (at most %1 KiB)</translation>
    </message>
    <message>
        <source>相机画面太多（每秒最多 %1 张）</source>
        <translation>Too many camera pictures (at most %1 a second)</translation>
    </message>
    <message>
        <source>另一部手机的相机正在使用</source>
        <translation>Another phone's camera is in use</translation>
    </message>
    <message>
        <source>相机画面不是 JPEG 图片</source>
        <translation>The camera picture is not a JPEG picture</translation>
    </message>
    <message>
        <source>相机画面无法解码</source>
        <translation>The camera picture cannot be decoded</translation>
    </message>
</context>
<context>
    <name>lumagrid::remote::Protocol</name>
    <message>
        <source>消息不是 JSON 对象</source>
        <translation>The message is not a JSON object</translation>
    </message>
    <message>
        <source>“step” 需要整数 “delta”</source>
        <translation>&quot;step&quot; needs a whole number &quot;delta&quot;</translation>
    </message>
    <message>
        <source>“goto” 需要整数 “light”</source>
        <translation>&quot;goto&quot; needs a whole number &quot;light&quot;</translation>
    </message>
    <message>
        <source>灯 %1 超出端口范围（1–%2）</source>
        <translation>Light %1 is outside the port (1–%2)</translation>
    </message>
    <message>
        <source>备注太长（最多 500 个字符）</source>
        <translation>Note too long (at most 500 characters)</translation>
    </message>
    <message>
        <source>未知的操作：%1</source>
        <translation>Unknown action: %1</translation>
    </message>
    <message>
        <source>“port” 需要整数 “controller” 和 “port”</source>
        <translation>&quot;port&quot; needs whole numbers &quot;controller&quot; and &quot;port&quot;</translation>
    </message>
    <message>
        <source>没有控制器 %1 的端口 %2</source>
        <translation>Controller %1 has no port %2</translation>
    </message>
    <message>
        <source>还没有上一个端口</source>
        <translation>There is no previous port yet</translation>
    </message>
</context>
<context>
    <name>lumagrid::remote::RemoteDialog</name>
    <message>
        <source>远程控制</source>
        <translation>Remote control</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>启动或停止远程控制</source>
        <translation>Start or stop remote control</translation>
    </message>
    <message>
        <source>网页地址</source>
        <translation>Page address</translation>
    </message>
    <message>
        <source>二维码</source>
        <translation>QR code</translation>
    </message>
    <message>
        <source>已连接的手机</source>
        <translation>Phones connected</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>地址：</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>“%1” 不是 IPv4 地址</source>
        <translation>&quot;%1&quot; is not an IPv4 address</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>远程控制未启动</source>
        <translation>Remote control not started</translation>
    </message>
    <message>
        <source>已连接的手机：%1</source>
        <translation>Phones connected: %1</translation>
    </message>
</context>
<context>
    <name>lumagrid::remote::RemoteServer</name>
    <message>
        <source>无法在 %1:%2 上监听：%3</source>
        <translation>Cannot listen on %1:%2: %3</translation>
    </message>
    <message>
        <source>只接受文本消息</source>
        <translation type="vanished">Only text messages are accepted</translation>
    </message>
    <message>
        <source>消息太多，请稍后再试</source>
        <translation>Too many messages; try again shortly</translation>
    </message>
    <message>
        <source>消息不是 JSON 对象</source>
        <translation type="vanished">The message is not a JSON object</translation>
    </message>
    <message>
        <source>“step” 需要整数 “delta”</source>
        <translation type="vanished">&quot;step&quot; needs a whole number &quot;delta&quot;</translation>
    </message>
    <message>
        <source>“goto” 需要整数 “light”</source>
        <translation type="vanished">&quot;goto&quot; needs a whole number &quot;light&quot;</translation>
    </message>
    <message>
        <source>灯 %1 超出端口范围（1–%2）</source>
        <translation type="vanished">Light %1 is outside the port (1–%2)</translation>
    </message>
    <message>
        <source>备注太长（最多 500 个字符）</source>
        <translation type="vanished">Note too long (at most 500 characters)</translation>
    </message>
    <message>
        <source>未知的操作：%1</source>
        <translation type="vanished">Unknown action: %1</translation>
    </message>
</context>
<context>
    <name>lumagrid::remote::SessionDesk</name>
    <message>
        <source>没有可走查的端口</source>
        <translation type="vanished">No port to walk</translation>
    </message>
    <message>
        <source>未知的图案</source>
        <translation type="vanished">Unknown pattern</translation>
    </message>
    <message>
        <source>没有记录：请先打开接线文件</source>
        <translation type="vanished">No record: open a wiring file first</translation>
    </message>
    <message>
        <source>所有端口都已测试</source>
        <translation type="vanished">Every port has been tested</translation>
    </message>
</context>
</TS>
