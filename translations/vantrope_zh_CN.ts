<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>vantrope::Form1</name>
    <message>
        <source>Drop one database file at a time.</source>
        <translation>一次只能拖放一个数据库文件。</translation>
    </message>
    <message>
        <source>Only a file on this computer can be dropped here.</source>
        <translation>此处只能拖放本计算机上的文件。</translation>
    </message>
    <message>
        <source>Setup Connections</source>
        <translation>设置连接</translation>
    </message>
    <message>
        <source>SQLite File</source>
        <translation>SQLite 文件</translation>
    </message>
    <message>
        <source> Database:</source>
        <translation> 数据库：</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>测试连接</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Load Sample/Example Database</source>
        <translation>加载示例数据库</translation>
    </message>
    <message>
        <source>Next &gt;</source>
        <translation>下一步 &gt;</translation>
    </message>
    <message>
        <source>Name the SQLite database to copy tables from.</source>
        <translation>指定要从中复制表的 SQLite 数据库。</translation>
    </message>
    <message>
        <source>Database file</source>
        <translation>数据库文件</translation>
    </message>
    <message>
        <source>The path of the SQLite database file.</source>
        <translation>SQLite 数据库文件的路径。</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>Choose the database file.</source>
        <translation>选择数据库文件。</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>Connection successful.</source>
        <translation>连接成功。</translation>
    </message>
    <message>
        <source>Could not connect.</source>
        <translation>无法连接。</translation>
    </message>
    <message>
        <source>Select SQLite Database</source>
        <translation>选择 SQLite 数据库</translation>
    </message>
    <message>
        <source>SQLite Database (*.db*)</source>
        <translation>SQLite 数据库 (*.db*)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>所有文件 (*.*)</translation>
    </message>
    <message>
        <source>I use<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>to interface with my SQLite database.</source>
        <extracomment>%1 is the address of the SQLite browsing tool; keep the line breaks around it.</extracomment>
        <translation>我使用<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>来操作我的 SQLite 数据库。</translation>
    </message>
</context>
<context>
    <name>vantrope::Form2</name>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>取消全选</translation>
    </message>
    <message>
        <source>&lt; Back</source>
        <translation>&lt; 上一步</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Tick the tables to copy into a new workbook.</source>
        <translation>勾选要复制到新工作簿中的表。</translation>
    </message>
    <message>
        <source>Tables</source>
        <translation>表</translation>
    </message>
    <message>
        <source>Tick the tables to copy.</source>
        <translation>勾选要复制的表。</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>上一步</translation>
    </message>
    <message>
        <source>Export progress</source>
        <translation>导出进度</translation>
    </message>
</context>
<context>
    <name>vantrope::RunTexts</name>
    <message>
        <source>No workbook was written: another program changed the database while it was read, so the sheets would not hold one state of it.</source>
        <translation>未写入工作簿：读取数据库期间另一个程序更改了它，因此各工作表不会反映数据库的同一状态。</translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>进度条</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>完成。</translation>
    </message>
    <message>
        <source>Processing: %1</source>
        <translation>正在处理：%1</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3...</source>
        <translation>正在处理：%1，第 %2 行，共 %3 行...</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3, field %4 from %5...</source>
        <translation>正在处理：%1，第 %2 行（共 %3 行），第 %4 个字段（共 %5 个）...</translation>
    </message>
</context>
<context>
    <name>vantrope::SpreadsheetAdvice</name>
    <message>
        <source>Error 842001. A normal instance of Excel could not be created.<byte value="xd"/>
<byte value="xd"/>
1. Please make sure Excel is installed on this computer.<byte value="xd"/>
<byte value="xd"/>
2. Please open Excel normally and make sure a blank spreadsheet opens immediately without any interrupting window (such as an Excel file recovery window).<byte value="xd"/>
<byte value="xd"/>
3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens normally without any interrupting messages.<byte value="xd"/>
<byte value="xd"/>
4. All versions of Excel are supported by this software except for the rare Excel Starter and Student editions.</source>
        <translation>错误 842001。无法创建正常的 Excel 实例。<byte value="xd"/>
<byte value="xd"/>
1. 请确保此计算机上已安装 Excel。<byte value="xd"/>
<byte value="xd"/>
2. 请正常打开 Excel，并确保会立即打开一个空白工作簿，且没有任何中断窗口（例如 Excel 文件恢复窗口）。<byte value="xd"/>
<byte value="xd"/>
3. 请确保双击 XLS 或 XLSX 文件时，Excel 能正常打开，且没有任何中断消息。<byte value="xd"/>
<byte value="xd"/>
4. 本软件支持所有 Excel 版本，但少见的 Excel 入门版和学生版除外。</translation>
    </message>
    <message>
        <source>No spreadsheet program was found. Install LibreOffice Calc or Gnumeric (the Debian packages libreoffice-calc and gnumeric), or name a program in VANTROPE_SPREADSHEET_APP.</source>
        <translation>未找到电子表格程序。请安装 LibreOffice Calc 或 Gnumeric（Debian 软件包 libreoffice-calc 和 gnumeric），或在 VANTROPE_SPREADSHEET_APP 中指定一个程序。</translation>
    </message>
</context>
</TS>
